#include <gtest/gtest.h>

#include <future>
#include <stdexcept>

#include "app/app.hpp"
#include "app/dispatcher.hpp"
#include "app/embedded_assets.hpp"
#include "base/base64.hpp"
#include "host/support/fake_pictures.hpp"
#include "host/support/fake_shell.hpp"
#include "host/support/rendered_text.hpp"
#include "ocr/scan.hpp"
#include "platform/pictures/system_pictures.hpp"

namespace parlowen {
namespace {

using Requests = std::vector<std::string>;

struct OcrCommandTest : ::testing::Test {
  testing::FakeShell shell;
  testing::FakePictures pictures;
  AppContext context = generate_app_context(EmbeddedAssets{});
  Runtime runtime;
  ocr::OcrState state;
  App app{shell, context, &runtime, nullptr, &state, &pictures};

  // Runs a command through the table and waits for its answer, tasks included.
  Answer call(const std::string& command, Json args = Json::object()) {
    auto promise = std::make_shared<std::promise<Answer>>();
    auto answer = promise->get_future();
    Invocation invocation{command, Payload{std::move(args)}, "ocr", Responder([promise](const Answer& a) { promise->set_value(a); })};
    EXPECT_TRUE(dispatch_command(app, invocation)) << command;
    EXPECT_EQ(answer.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    return answer.get();
  }

  void hold_screen(std::uint32_t width, std::uint32_t height) {
    state.screen = RgbaImage{width, height, std::vector<std::uint8_t>(std::size_t{width} * height * 4, 255)};
  }
};

TEST_F(OcrCommandTest, ARegionIsCroppedThePickerEndedAndTheTextSent) {
  shell.windows = {"main", "ocr"};
  Requests before_recognition;
  pictures.recognizer = [&](const RgbaImage&) -> Result<std::string> {
    before_recognition = shell.requests();
    return std::string("line one\nline two ");
  };
  hold_screen(2000, 1000);
  EXPECT_EQ(call("ocr_region", Json{{"x", 0.25}, {"y", 0.5}, {"w", 0.5}, {"h", 0.25}}), Answer(Json(nullptr)));
  EXPECT_EQ(pictures.recognized(), (Requests{"1000x250"}));
  EXPECT_EQ(before_recognition, (Requests{"destroy ocr", "show main", "unminimize main", "focus main"}))
      << "the picker is gone before recognition starts";
  EXPECT_EQ(shell.requests(), (Requests{"destroy ocr", "show main", "unminimize main", "focus main",
                                        R"(emit ocr-translate "line one\nline two ")"}));
  EXPECT_FALSE(state.screen) << "the picture is taken out";
}

TEST_F(OcrCommandTest, RegionOutcomesBecomeEventsOrAnswers) {
  struct Case {
    const char* name;
    Json args;
    std::function<Result<std::string>(const RgbaImage&)> recognizer;
    Answer answer;
    std::string last_request;
  };
  const auto text = [](std::string t) { return [t](const RgbaImage&) -> Result<std::string> { return t; }; };
  const std::vector<Case> cases{
      {"blank text", Json{{"x", 0}, {"y", 0}, {"w", 1}, {"h", 1}}, text(" \n\t\u00a0"), Json(nullptr),
       R"(emit ocr-error "No text was recognized in that region")"},
      {"recognition fails", Json{{"x", 0}, {"y", 0}, {"w", 1}, {"h", 1}},
       [](const RgbaImage&) -> Result<std::string> { return failure("Tesseract OCR failed: boom"); }, Json(nullptr),
       R"(emit ocr-error "Tesseract OCR failed: boom")"},
      {"worker lost", Json{{"x", 0}, {"y", 0}, {"w", 1}, {"h", 1}},
       [](const RgbaImage&) -> Result<std::string> { throw std::runtime_error("out of memory"); },
       failure("ocr task failed: out of memory"), R"(emit ocr-error "ocr task failed: out of memory")"},
      {"too small", Json{{"x", 0}, {"y", 0}, {"w", 0.003}, {"h", 1}}, text("unused"), Json(nullptr), "focus main"},
  };
  for (const auto& c : cases) {
    testing::FakeShell fresh;
    fresh.windows = {"main", "ocr"};
    testing::FakePictures case_pictures;
    case_pictures.recognizer = c.recognizer;
    App case_app{fresh, context, &runtime, nullptr, &state, &case_pictures};
    state.screen = RgbaImage{1000, 100, std::vector<std::uint8_t>(1000 * 100 * 4, 255)};
    auto promise = std::make_shared<std::promise<Answer>>();
    auto answer = promise->get_future();
    Invocation invocation{"ocr_region", Payload{c.args}, "ocr", Responder([promise](const Answer& a) { promise->set_value(a); })};
    ASSERT_TRUE(dispatch_command(case_app, invocation));
    ASSERT_EQ(answer.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    EXPECT_EQ(answer.get(), c.answer) << c.name;
    EXPECT_EQ(fresh.requests().back(), c.last_request) << c.name;
    EXPECT_FALSE(fresh.has_window("ocr")) << c.name << ": the picker is gone";
    EXPECT_FALSE(state.screen) << c.name;
  }
}

TEST_F(OcrCommandTest, WithoutAPictureTheCommandsFailAndCancelStillEndsTheScan) {
  shell.windows = {"main", "ocr"};
  EXPECT_EQ(call("ocr_get_screen").error(), "no screen capture in progress");
  EXPECT_EQ(call("ocr_region", Json{{"x", 0}, {"y", 0}, {"w", 1}, {"h", 1}}).error(), "no screen capture in progress");
  EXPECT_EQ(call("ocr_region", Json{{"x", 0}, {"y", 0}, {"w", "1"}, {"h", 1}}).error(),
            "invalid args `w` for command `ocr_region`: invalid type: string \"1\", expected f64");
  EXPECT_TRUE(shell.requests().empty()) << "the picker is left as it is";
  EXPECT_EQ(call("ocr_cancel"), Answer(Json(nullptr)));
  EXPECT_EQ(shell.requests(), (Requests{"destroy ocr", "show main", "unminimize main", "focus main"}));
}

TEST_F(OcrCommandTest, TheHeldPictureIsServedAsAPngAndKeptUntilCancel) {
  hold_screen(4, 3);
  auto answer = call("ocr_get_screen");
  ASSERT_TRUE(answer) << answer.error();
  auto png = base64_decode(answer->get<std::string>());
  ASSERT_TRUE(png);
  auto decoded = pictures.decode_picture(*png, 1 << 20);
  ASSERT_TRUE(decoded) << decoded.error();
  EXPECT_EQ(decoded->width, 4u);
  EXPECT_EQ(decoded->height, 3u);
  EXPECT_TRUE(state.screen);
  call("ocr_cancel");
  EXPECT_FALSE(state.screen);
}

TEST_F(OcrCommandTest, AScanHidesTheMainWindowKeepsThePictureAndOpensThePicker) {
  shell.windows = {"main"};
  shell.visible_windows = {"main"};
  shell.monitors = std::vector<MonitorShot>{{-100, 0, 1.0f, RgbaImage{100, 50, std::vector<std::uint8_t>(100 * 50 * 4, 7)}},
                                            {0, 0, 1.0f, RgbaImage{200, 80, std::vector<std::uint8_t>(200 * 80 * 4, 9)}}};
  ocr::capture_screen({shell, pictures, state, runtime});
  EXPECT_EQ(shell.requests(), (Requests{"hide main", "capture", "create ocr"}));
  ASSERT_TRUE(state.screen);
  EXPECT_EQ(state.screen->width, 300u);
  EXPECT_EQ(state.screen->height, 80u);

  // A failed capture keeps the picture it had and reports through the main window.
  testing::FakeShell failing;
  failing.windows = {"main"};
  failing.monitors = failure("cannot open the X display");
  ocr::capture_screen({failing, pictures, state, runtime});
  EXPECT_EQ(failing.requests(), (Requests{"capture", "show main", "unminimize main", "focus main",
                                          R"(emit ocr-error "screen capture failed: cannot open the X display")"}));
  testing::FakeShell none;
  ocr::capture_screen({none, pictures, state, runtime});
  EXPECT_EQ(none.requests().back(), R"(emit ocr-error "screen capture failed: no monitors found")");
  EXPECT_EQ(state.screen->width, 300u);
}

// A capture whose photographs cannot be had ends the scan with its message, whatever failed.
struct ThrowingShell : testing::FakeShell {
  Result<std::vector<MonitorShot>> capture_monitors() override {
    (void)FakeShell::capture_monitors();  // recorded as asked for
    throw std::bad_alloc();
  }
};

TEST_F(OcrCommandTest, OddGeometryOrAThrowingCaptureEndsTheScanNotTheHost) {
  const auto pixel = [] { return RgbaImage{1, 1, std::vector<std::uint8_t>(4, 0)}; };
  testing::FakeShell far;
  far.windows = {"main"};
  far.monitors = std::vector<MonitorShot>{{0, 0, 1.0f, pixel()}, {2'000'000'000, 0, 1.0f, pixel()}};
  ThrowingShell throwing;
  throwing.windows = {"main"};
  const std::pair<testing::FakeShell*, std::string> cases[] = {
      {&far, "the monitors span 2000000001 × 1 pixels, more than the region picker can show"},
      {&throwing, "std::bad_alloc"},
  };
  for (const auto& [scanned, message] : cases) {
    SCOPED_TRACE(message);
    ocr::start_capture({*scanned, pictures, state, runtime});
    ASSERT_TRUE(runtime.wait_until_idle(std::chrono::seconds(60)));
    EXPECT_EQ(scanned->requests(), (Requests{"capture", "show main", "unminimize main", "focus main",
                                             R"(emit ocr-error "screen capture failed: )" + message + "\""}));
    EXPECT_FALSE(state.capturing) << "a later scan can start";
  }
}

TEST_F(OcrCommandTest, ASecondScanWhileOneRunsOrAPickerIsOpenStartsNothing) {
  shell.windows = {"main"};
  state.capturing = true;
  ocr::start_capture({shell, pictures, state, runtime});
  EXPECT_TRUE(shell.requests().empty());
  state.capturing = false;
  shell.windows = {"main", "ocr"};
  ocr::start_capture({shell, pictures, state, runtime});
  EXPECT_EQ(shell.requests(), (Requests{"focus ocr"}));
}

TEST_F(OcrCommandTest, APictureFileIsRecognisedOrRefusedWithItsMessage) {
  pictures::SystemPictures system_pictures;
  app.pictures = &system_pictures;
  auto png = testing::render_text("Read this picture", "png");
  ASSERT_FALSE(png.empty());
  EXPECT_EQ(call("ocr_file", Json{{"imageBase64", base64_encode(png)}}), Answer(Json("Read this picture")));

  EXPECT_EQ(call("ocr_file", Json{{"imageBase64", "not base64!"}}).error(),
            "could not read that picture: Invalid padding");
  EXPECT_EQ(call("ocr_file", Json{{"imageBase64", "aGVsbG8h"}}).error(),
            "that file is not an image this app can read: The image format could not be determined");
  EXPECT_EQ(call("ocr_file", Json::object()).error(),
            "invalid args `imageBase64` for command `ocr_file`: command ocr_file missing required key imageBase64");
}

TEST(Base64Test, RoundTripsAndNamesWhatIsWrong) {
  const std::vector<std::pair<std::string, std::string>> pairs{{"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"},
                                                               {"foob", "Zm9vYg=="}, {std::string("\xff\xfe\x00", 3), "//4A"}};
  for (const auto& [plain, encoded] : pairs) {
    EXPECT_EQ(base64_encode(plain), encoded);
    auto decoded = base64_decode(encoded);
    ASSERT_TRUE(decoded) << encoded;
    EXPECT_EQ(std::string(decoded->begin(), decoded->end()), plain);
  }
  for (const auto& [text, message] : std::vector<std::pair<std::string, std::string>>{
           {"Zg=", "Invalid padding"},
           {"Zm9v!A==", "Invalid symbol 33, offset 4."},
           {"Z===", "Invalid symbol 61, offset 1."},
           {"Zg=a", "Invalid symbol 61, offset 2."},
           {"Zh==", "Invalid last symbol, offset 1."},
           {"Zm9-", "Invalid symbol 45, offset 3."},
       }) {
    auto decoded = base64_decode(text);
    ASSERT_FALSE(decoded) << text;
    EXPECT_EQ(decoded.error(), message) << text;
  }
}

}  // namespace
}  // namespace parlowen
