#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "app/page_server/asset_server.hpp"
#include "app/page_server/csp.hpp"

namespace parlowen {
namespace {

std::vector<unsigned char> compress(const std::string& text) {
  std::vector<unsigned char> out(BrotliEncoderMaxCompressedSize(text.size()) + 16);
  std::size_t size = out.size();
  EXPECT_TRUE(BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, text.size(),
                                    reinterpret_cast<const uint8_t*>(text.data()), &size, out.data()));
  out.resize(size);
  return out;
}

// A small stand-in for the page build: three pages, a script, a style sheet and a module.
class AssetServerTest : public ::testing::Test {
 protected:
  AssetServerTest() {
    const std::vector<std::pair<std::string, std::string>> files{
        {"/index.html", "<html><head><title>main</title></head><body></body></html>"},
        {"/quick.html", "<html><head></head><body>quick</body></html>"},
        {"/ocr.html", "<html><head><style nonce=\"__PARLOWEN_STYLE_NONCE__\">body{}</style></head></html>"},
        {"/assets/main-abc.js", "console.log(1)"},
        {"/assets/tokens.js", R"(const css = ':root{--cb-font-body:"Missing",serif}';)"},
        {"/assets/fonts-y.css", R"(:root{--cb-font-body:"Missing","Here",serif}body{font-family:var(--cb-font-body)})"},
        {"/assets/worker.mjs", "export {}"},
        {"/assets/style-x.css", "body{}"},
        {"/assets/ort.wasm", std::string("\0asm", 4)},
        {"/assets/data.bin", "raw"},
        {"/docs/index.html", "<html><head></head>docs</html>"},
    };
    for (const auto& [path, body] : files) {
      paths.push_back(path);
      blobs.push_back(compress(body));
    }
    for (std::size_t i = 0; i < paths.size(); ++i) entries.push_back({paths[i], blobs[i]});
    assets.entries = entries;
    assets.global_script_hashes = hashes;
    context = generate_app_context(assets);
  }

  AssetResponse get(const std::string& path, const PageInjection& injection = {}) {
    auto response = serve_asset(context, path, injection);
    EXPECT_TRUE(response.has_value()) << response.error();
    return response.value_or(AssetResponse{});
  }

  std::vector<std::string> paths;
  std::vector<std::vector<unsigned char>> blobs;
  std::vector<EmbeddedAsset> entries;
  std::vector<std::string_view> hashes;
  EmbeddedAssets assets;
  AppContext context;
};

TEST_F(AssetServerTest, RoutesPathsToEntries) {
  const std::vector<std::pair<std::string, std::string>> cases{
      {"/", "/index.html"},           {"", "/index.html"},
      {"/quick", "/quick.html"},      {"/quick/", "/quick.html"},
      {"/nothing/here", "/index.html"}, {"/docs", "/docs/index.html"},
      {"/assets/main-abc.js", "/assets/main-abc.js"}, {"/assets/main%2Dabc.js", "/assets/main-abc.js"},
      {"/ocr.html", "/ocr.html"},
  };
  for (const auto& [request, entry] : cases) EXPECT_EQ(get(request).path, entry) << request;
}

TEST_F(AssetServerTest, SetsContentTypes) {
  const std::vector<std::pair<std::string, std::string>> cases{
      {"/index.html", "text/html"},         {"/assets/main-abc.js", "text/javascript"},
      {"/assets/worker.mjs", "text/javascript"}, {"/assets/style-x.css", "text/css"},
      {"/assets/ort.wasm", "application/wasm"},  {"/assets/data.bin", "application/octet-stream"},
  };
  for (const auto& [request, type] : cases) EXPECT_EQ(get(request).content_type, type) << request;
  EXPECT_EQ(get("/assets/ort.wasm").body, std::string("\0asm", 4));
  EXPECT_FALSE(get("/assets/main-abc.js").content_security_policy.has_value());
  EXPECT_EQ(stylesheet_paths(assets), (std::vector<std::string>{"/assets/fonts-y.css", "/assets/style-x.css"}));
}

TEST_F(AssetServerTest, PolicyHasTenDirectivesInOrder) {
  const auto policy = get("/index.html").content_security_policy.value();
  std::vector<std::string> names;
  std::regex directive(R"((?:^|; )([a-z-]+))");
  for (std::sregex_iterator it(policy.begin(), policy.end(), directive), end; it != end; ++it) {
    names.push_back((*it)[1]);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"default-src", "base-uri", "object-src", "script-src", "worker-src",
                                             "style-src", "img-src", "font-src", "connect-src", "media-src"}));
  EXPECT_NE(policy.find("connect-src 'self' ipc: http://ipc.localhost http://127.0.0.1:8027 ws://127.0.0.1:8027"),
            std::string::npos);
  EXPECT_NE(policy.find("object-src 'none'"), std::string::npos);
  // The speech runtime's code is embedded: scripts and code come from no CDN.
  std::smatch scripts;
  ASSERT_TRUE(std::regex_search(policy, scripts, std::regex("script-src [^;]*")));
  EXPECT_EQ(scripts.str().find("cdn"), std::string::npos) << policy;
}

TEST_F(AssetServerTest, PolicyLetsModelDownloadsFollowTheHubsRedirects) {
  const auto policy = get("/index.html").content_security_policy.value();
  EXPECT_TRUE(std::regex_search(
      policy, std::regex("connect-src [^;]* https://huggingface.co https://\\*\\.hf\\.co https://cdn-lfs\\.huggingface\\.co(;|$)")))
      << policy;

  // A stand-in content host replaces them only as a loopback origin, nothing that could add
  // another source or directive to the header.
  const std::vector<std::string> hub{"https://*.hf.co", "https://cdn-lfs.huggingface.co"};
  const std::vector<std::pair<const char*, std::vector<std::string>>> cases{
      {nullptr, hub},
      {"http://127.0.0.1:41234", {"http://127.0.0.1:41234"}},
      {"http://127.0.0.2:8028", {"http://127.0.0.2:8028"}},
      {"https://example.org", hub},
      {"http://127.0.0.1:1 https://example.org", hub},
      {"http://127.0.0.1:1; script-src *", hub},
      {"http://127.0.0.1", hub},
      {"", hub},
  };
  for (const auto& [replaced, sources] : cases) EXPECT_EQ(model_content_sources(replaced), sources) << (replaced ? replaced : "unset");
}

TEST_F(AssetServerTest, ScriptSourcesNeverLackAHashOrNonce) {
  // Without one, 'unsafe-inline' would let any inline script added to the DOM run.
  const auto policy = get("/quick.html").content_security_policy.value();
  EXPECT_TRUE(std::regex_search(policy, std::regex("script-src [^;]*'unsafe-inline'[^;]*'nonce-[0-9a-f]{32}'")))
      << policy;

  PageInjection injection;
  injection.script_sources = {"'sha256-abc='"};
  const auto with_hash = get("/quick.html", injection).content_security_policy.value();
  EXPECT_NE(with_hash.find("'sha256-abc='"), std::string::npos);
}

TEST_F(AssetServerTest, InlinedShellScriptCarriesTheNonceOfThePolicy) {
  PageInjection injection;
  injection.inline_script = "window.x = 1;";
  const auto response = get("/index.html", injection);
  std::smatch match;
  ASSERT_TRUE(std::regex_search(response.body, match, std::regex("<head><script nonce=\"([0-9a-f]{32})\">window.x = 1;</script>")));
  EXPECT_NE(response.content_security_policy->find("'nonce-" + match[1].str() + "'"), std::string::npos);
}

TEST_F(AssetServerTest, PickerStyleNonceIsFreshPerLoad) {
  std::set<std::string> nonces;
  for (int load = 0; load < 2; ++load) {
    const auto response = get("/ocr.html");
    EXPECT_EQ(response.body.find("__PARLOWEN_STYLE_NONCE__"), std::string::npos);
    std::smatch match;
    ASSERT_TRUE(std::regex_search(response.body, match, std::regex("<style nonce=\"([0-9a-f]{32})\">")));
    const std::string nonce = match[1];
    EXPECT_TRUE(std::regex_search(*response.content_security_policy,
                                  std::regex("style-src 'self' 'unsafe-inline' 'nonce-" + nonce + "'")));
    nonces.insert(nonce);
  }
  EXPECT_EQ(nonces.size(), 2u);
}

TEST_F(AssetServerTest, StyleSheetsNameOnlyTheFontsTheShellFinds) {
  PageInjection injection;
  injection.font_installed = [](std::string_view family) { return family == "Here"; };
  EXPECT_EQ(get("/assets/fonts-y.css", injection).body,
            R"(:root{--cb-font-body:"Here",serif}body{font-family:var(--cb-font-body)})");
  // Without a lookup (the test shell), and in anything but a style sheet, the text is as built.
  EXPECT_EQ(get("/assets/fonts-y.css").body,
            R"(:root{--cb-font-body:"Missing","Here",serif}body{font-family:var(--cb-font-body)})");
  EXPECT_EQ(get("/assets/tokens.js", injection).body, R"(const css = ':root{--cb-font-body:"Missing",serif}';)");
}

TEST_F(AssetServerTest, CorruptEntryIsAnErrorNotACrash) {
  blobs[0] = {0x1b, 0xff, 0x00};
  entries[0] = {paths[0], blobs[0]};
  EXPECT_FALSE(serve_asset(context, "/").has_value());
}

TEST(PathTest, Normalises) {
  EXPECT_EQ(normalise_asset_path("/a/b/"), "a/b");
  EXPECT_EQ(normalise_asset_path("/"), "index.html");
  EXPECT_EQ(normalise_asset_path("//"), "index.html");
  EXPECT_EQ(normalise_asset_path("/a%20b"), "a b");
  EXPECT_EQ(normalise_asset_path("/bad%zz"), "bad%zz");
  EXPECT_EQ(normalise_asset_path("/end%2"), "end%2");
}

}  // namespace
}  // namespace parlowen
