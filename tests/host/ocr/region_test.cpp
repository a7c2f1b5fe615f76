#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "ocr/compose.hpp"
#include "ocr/region.hpp"

namespace parlowen::ocr {
namespace {

RgbaImage filled(std::uint32_t width, std::uint32_t height, std::uint8_t value, std::uint8_t alpha = 0) {
  RgbaImage image{width, height, std::vector<std::uint8_t>(std::size_t{width} * height * 4, value)};
  for (std::size_t i = 3; i < image.pixels.size(); i += 4) image.pixels[i] = alpha;
  return image;
}

TEST(RegionTest, MapsFractionsOntoThePictureClampedAndRounded) {
  struct Case {
    double x, y, w, h;
    std::uint32_t width, height;
    PixelRegion expected;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const std::vector<Case> cases{
      {0.25, 0.5, 0.5, 0.25, 2000, 1000, {500, 500, 1000, 250}},
      {1.2, 0, -0.1, 1, 2000, 1000, {2000, 0, 0, 1000}},
      {0.9, 0.9, 0.5, 0.5, 100, 100, {90, 90, 10, 10}},
      {nan, 0, 1, nan, 100, 50, {0, 0, 100, 0}},
      // Halves round away from zero: 0.5 × 5 = 2.5 → 3.
      {0.5, 0.5, 0.5, 0.5, 5, 5, {3, 3, 2, 2}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(region_from_fractions(c.x, c.y, c.w, c.h, c.width, c.height), c.expected) << c.x << "," << c.w;
  }
  EXPECT_FALSE(recognisable({0, 0, 3, 100}));
  EXPECT_FALSE(recognisable({0, 0, 100, 3}));
  EXPECT_TRUE(recognisable({0, 0, 4, 4}));
}

TEST(RegionTest, CropsTheRowsAndColumnsOfTheRegion) {
  RgbaImage image{3, 3, {}};
  for (std::uint8_t i = 0; i < 9; ++i) image.pixels.insert(image.pixels.end(), {i, i, i, 255});
  RgbaImage part = crop(image, {1, 1, 2, 2});
  EXPECT_EQ(part.width, 2u);
  EXPECT_EQ(part.pixels, (std::vector<std::uint8_t>{4, 4, 4, 255, 5, 5, 5, 255, 7, 7, 7, 255, 8, 8, 8, 255}));
}

TEST(FitForOcrTest, ScalesDownSoNoSideExceedsTheLimitAndNeverUp) {
  struct Case {
    std::uint32_t width, height;
    PictureSize expected;
  };
  const std::vector<Case> cases{
      {5000, 3000, {2500, 1500}}, {2500, 2500, {2500, 2500}}, {10000, 3, {2500, 1}},
      {3, 10000, {1, 2500}},      {100, 50, {100, 50}},       {2501, 7, {2500, 6}},
  };
  for (const auto& c : cases) EXPECT_EQ(fitted_size(c.width, c.height), c.expected) << c.width << "x" << c.height;

  // A resized flat picture keeps its colour; stripes average out to grey.
  RgbaImage flat = fit_for_ocr(filled(5000, 20, 200, 255));
  ASSERT_EQ(flat.width, 2500u);
  ASSERT_EQ(flat.height, 10u);
  for (std::uint8_t value : flat.pixels) ASSERT_TRUE(value == 200 || value == 255);
  RgbaImage stripes = filled(6000, 2, 0, 255);
  for (std::size_t x = 0; x < 6000; x += 2) {
    for (std::size_t row = 0; row < 2; ++row) std::fill_n(stripes.pixels.begin() + static_cast<std::ptrdiff_t>((row * 6000 + x) * 4), 3, 255);
  }
  RgbaImage grey = fit_for_ocr(stripes);
  EXPECT_EQ(grey.width, 2500u);
  EXPECT_NEAR(grey.pixels[4 * 1000], 127.5, 20);
}

TEST(ComposeTest, PlacesMonitorsAtScaledOriginsWithOpaquePixels) {
  std::vector<MonitorShot> shots;
  shots.push_back({0, 0, 1.0f, filled(4, 2, 10)});
  shots.push_back({4, 0, 1.5f, filled(3, 3, 20)});
  auto composed = compose_monitors(shots);
  ASSERT_TRUE(composed) << composed.error();
  const Composition& both = *composed;
  // The second monitor starts at 4 × 1.5 = 6 in the canvas and keeps its 3 × 3 pixels.
  EXPECT_EQ(both.canvas.width, 9u);
  EXPECT_EQ(both.canvas.height, 3u);
  EXPECT_EQ(both.picker, (PickerRect{0, 0, 7, 3}));
  auto pixel = [&](std::uint32_t x, std::uint32_t y) {
    const auto* p = &both.canvas.pixels[(std::size_t{y} * both.canvas.width + x) * 4];
    return std::vector<std::uint8_t>(p, p + 4);
  };
  EXPECT_EQ(pixel(0, 0), (std::vector<std::uint8_t>{10, 10, 10, 255}));
  EXPECT_EQ(pixel(4, 0), (std::vector<std::uint8_t>{0, 0, 0, 0})) << "no monitor lies there";
  EXPECT_EQ(pixel(6, 2), (std::vector<std::uint8_t>{20, 20, 20, 255}));
  EXPECT_EQ(pixel(0, 2), (std::vector<std::uint8_t>{0, 0, 0, 0}));
}

TEST(ComposeTest, NegativeOriginsMoveThePickerAndOverlapsLetTheLaterWin) {
  std::vector<MonitorShot> shots;
  shots.push_back({0, 0, 1.0f, filled(2, 2, 10)});
  shots.push_back({-2, -1, std::numeric_limits<float>::quiet_NaN(), filled(2, 2, 20)});  // scale 0.5
  shots.push_back({1, 0, 0.1f, filled(1, 1, 30)});                                       // scale 0.5: x 0.5 → 1
  auto composed = compose_monitors(shots);
  ASSERT_TRUE(composed) << composed.error();
  const Composition& result = *composed;
  EXPECT_EQ(result.picker, (PickerRect{-2, -1, 4, 3}));
  // Canvas from (-1, -1) (−2 × 0.5, −1 × 0.5 rounded away from zero) to (2, 2).
  EXPECT_EQ(result.canvas.width, 3u);
  EXPECT_EQ(result.canvas.height, 3u);
  EXPECT_EQ(result.canvas.pixels[(1 * 3 + 2) * 4], 30) << "the later monitor wins where they overlap";
  EXPECT_EQ(result.canvas.pixels[0], 20);
}

TEST(ComposeTest, RefusesGeometryBeyondWhatThePickerCanShowBeforeAllocating) {
  constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
  constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
  struct Case {
    const char* name;
    std::vector<MonitorShot> shots;
  };
  const auto at = [](std::int32_t x, std::int32_t y, float scale) { return MonitorShot{x, y, scale, filled(4, 2, 10)}; };
  const Case cases[] = {
      {"a monitor two billion pixels to the right", {at(0, 0, 1.0f), at(2'000'000'000, 0, 1.0f)}},
      {"a scale of 1e30", {at(0, 0, 1.0f), at(0, 10, 1e30f)}},
      // 32-bit sums wrap here: the width came out as 4 and the copy wrote outside the canvas.
      {"monitors at both ends of the 32-bit range", {at(kMin, 0, 1.0f), at(kMax - 3, 0, 1.0f)}},
      {"a picker wider than a window can be", {at(0, 0, 0.5f), at(40'000, 0, 0.5f)}},
      {"too many pixels on sides a window can have", {MonitorShot{0, 0, 1.0f, filled(1, 1, 0)}, at(20'000, 20'000, 1.0f)}},
  };
  for (const auto& [name, shots] : cases) {
    SCOPED_TRACE(name);
    auto composed = compose_monitors(shots);
    ASSERT_FALSE(composed);
    EXPECT_TRUE(composed.error().starts_with("the monitors span ")) << composed.error();
    EXPECT_TRUE(composed.error().ends_with(" pixels, more than the region picker can show")) << composed.error();
  }

  // The largest picture allowed is made whole.
  std::vector<MonitorShot> edge{at(0, 0, 1.0f), MonitorShot{32767 - 4, 0, 1.0f, filled(4, 2, 20)}};
  auto composed = compose_monitors(edge);
  ASSERT_TRUE(composed) << composed.error();
  EXPECT_EQ(composed->canvas.width, 32767u);
  EXPECT_EQ(composed->canvas.pixels[(32767 - 1) * 4], 20);

  // A shot whose pixels are fewer than its size says is refused rather than read past its end.
  std::vector<MonitorShot> short_shot{MonitorShot{0, 0, 1.0f, RgbaImage{4, 2, std::vector<std::uint8_t>(8, 0)}}};
  EXPECT_FALSE(compose_monitors(short_shot));
}

}  // namespace
}  // namespace parlowen::ocr
