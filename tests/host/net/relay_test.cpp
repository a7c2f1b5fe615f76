// The site relay: the request shapes a page may send, the origin rule, and real requests to
// a scripted loopback server (headers both ways, statuses, redirects, refused bytes, time-outs).
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <future>

#include "app/app.hpp"
#include "app/dispatcher.hpp"
#include "app/embedded_assets.hpp"
#include "host/engine/install/scripted_server.hpp"
#include "host/support/fake_shell.hpp"
#include "net/net_request.hpp"
#include "net/perform_request.hpp"
#include "net/site_origin.hpp"

namespace parlowen::net {
namespace {

using engine::testing::Connection;
using engine::testing::response;
using engine::testing::ScriptedServer;
using engine::testing::SeenRequest;

// The name becomes the suffix of the generated test's name, so it has to be unique and made of
// letters, digits and underscores. The reason is compared as a whole string, not as a prefix.
struct ShapeCase {
  const char* name;
  const char* req;
  const char* reason;  // empty: valid
};

// One instance runs per row, so a failing shape is reported under its own name and does not hide
// the rows after it.
class RequestShape : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(RequestShape, IsReadOrRefusedWithTheReadersReason) {
  const auto& c = GetParam();
  auto request = read_net_request(Json::parse(c.req));
  // An empty reason marks a row that must be accepted. The streamed error() is evaluated only when
  // the check fails, which is the one case where the result holds an error.
  if (*c.reason == '\0') {
    EXPECT_TRUE(request.has_value()) << request.error();
  } else {
    // Has to be fatal: with a value in hand there is no error for the next line to read.
    ASSERT_FALSE(request.has_value());
    EXPECT_EQ(request.error(), c.reason);
  }
}

// Two spellings are covered. The object form may leave out headers and body and may carry unknown
// fields, while the array form needs all four places filled in the order url, method, headers,
// body. A null is accepted for the body but not for the headers. The two-item array is expected to
// report length 3, the same text as the three-item one.
INSTANTIATE_TEST_SUITE_P(
    Shapes, RequestShape,
    ::testing::Values(
        ShapeCase{"object_url_method", R"({"url":"u","method":"GET","extra":1})", ""},
        ShapeCase{"array_of_four", R"(["u","GET",{},null])", ""},
        ShapeCase{"body_null", R"({"url":"u","method":"GET","body":null})", ""},
        ShapeCase{"missing_url", R"({"method":"GET"})", "missing field `url`"},
        ShapeCase{"missing_method", R"({"url":"u"})", "missing field `method`"},
        ShapeCase{"array_empty", R"([])", "invalid length 0, expected struct NetRequest with 4 elements"},
        ShapeCase{"array_one", R"(["u"])", "invalid length 1, expected struct NetRequest with 4 elements"},
        ShapeCase{"array_two", R"(["u","GET"])", "invalid length 3, expected struct NetRequest with 4 elements"},
        ShapeCase{"array_three", R"(["u","GET",{}])", "invalid length 3, expected struct NetRequest with 4 elements"},
        ShapeCase{"array_five", R"(["u","GET",{},null,1])", "invalid length 5, expected fewer elements in array"},
        ShapeCase{"number", R"(5)", "invalid type: integer `5`, expected struct NetRequest"},
        ShapeCase{"headers_null", R"({"url":"u","method":"GET","headers":null})", "invalid type: null, expected a map"},
        ShapeCase{"header_value_number", R"({"url":"u","method":"GET","headers":{"a":1}})",
                  "invalid type: integer `1`, expected a string"},
        ShapeCase{"body_number", R"({"url":"u","method":"GET","body":2})", "invalid type: integer `2`, expected a string"},
        ShapeCase{"url_bool", R"({"url":true,"method":"GET"})", "invalid type: boolean `true`, expected a string"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(OriginRule, ComparesBytesAndNeedsASlashAfterTheOrigin) {
  const std::string origin = "https://parlowen.app";
  struct Case {
    const char* url;
    bool allowed;
  };
  for (const auto& c : {Case{"https://parlowen.app", true}, Case{"https://parlowen.app/api/auth/me", true},
                        Case{"https://parlowen.app?x=1", false}, Case{"https://parlowen.app#top", false},
                        Case{"https://parlowen.app.evil.example/", false}, Case{"https://parlowen.app@evil.example/", false},
                        Case{"HTTPS://parlowen.app/", false}, Case{"https://Parlowen.app/", false},
                        Case{"http://parlowen.app/", false}}) {
    EXPECT_EQ(origin_allows(origin, c.url), c.allowed) << c.url;
  }
  // An origin that ends in "/" passes itself and what continues it with a second "/".
  EXPECT_TRUE(origin_allows("http://x/", "http://x/"));
  EXPECT_TRUE(origin_allows("http://x/", "http://x//a"));
  EXPECT_FALSE(origin_allows("http://x/", "http://x/a"));
}

// Sets or clears PARLOWEN_ORIGIN for one test.
class OriginVariable {
 public:
  // A null pointer removes the variable, while any text, even an empty one, sets it and overwrites
  // an earlier value. The environment belongs to the whole process, so two of these must not be
  // alive at once.
  explicit OriginVariable(const char* value) {
    if (value != nullptr) ::setenv("PARLOWEN_ORIGIN", value, 1);
    else ::unsetenv("PARLOWEN_ORIGIN");
  }
  // Removes the variable instead of bringing back an earlier value. It also runs when a fatal
  // assertion leaves the test early, so later tests do not inherit this one's origin.
  ~OriginVariable() { ::unsetenv("PARLOWEN_ORIGIN"); }
};

// Each block ends its variable before the next one begins. The slash and the trailing space must
// come back untouched, as nothing is trimmed or normalised. The bytes FF and FE cannot occur in
// UTF-8, so that value is treated like an unset variable and the built-in origin is used.
TEST(AllowedOrigin, TakesTheVariableVerbatimUnlessItIsNoText) {
  {
    OriginVariable unset(nullptr);
    EXPECT_EQ(allowed_origin(), kSiteOrigin);
  }
  {
    OriginVariable other("http://127.0.0.1:4000/ ");
    EXPECT_EQ(allowed_origin(), "http://127.0.0.1:4000/ ");
  }
  {
    OriginVariable empty("");
    EXPECT_EQ(allowed_origin(), "");
  }
  {
    OriginVariable bytes("http://\xff\xfe");
    EXPECT_EQ(allowed_origin(), kSiteOrigin);
  }
}

// A request with no body at all, which is different from one whose body is present but empty.
NetRequest get(const std::string& url) { return NetRequest{url, "GET", {}, std::nullopt}; }

TEST(PerformRequest, ForwardsMethodHeadersAndBodyAndAddsNothingOfItsOwn) {
  ScriptedServer server([](const SeenRequest&, Connection& c) { c.send(response(201, {"Content-Length: 2"}, "ok")); });
  NetRequest post{server.base() + "/api/sync/glossary", "PUT", {{"content-type", "application/json"}, {"if-match", "7"}},
                  std::string(200000, 'x')};
  auto answer = perform_request(post, server.base(), "0.1.0");
  ASSERT_TRUE(answer.has_value()) << answer.error();
  EXPECT_EQ(answer->status, 201);
  EXPECT_EQ(answer->body, "ok");
  // The method is written in lower case to show that it reaches the server as given, without being
  // upper-cased.
  NetRequest lower{server.base() + "/a", "get", {}, std::nullopt};
  ASSERT_TRUE(perform_request(lower, server.base(), "0.1.0").has_value());
  // The body is present but empty, so the request still has to announce a length of 0, and no
  // content type may be made up for it.
  NetRequest bare{server.base() + "/b", "POST", {}, std::string()};
  ASSERT_TRUE(perform_request(bare, server.base(), "0.1.0").has_value());

  // Each call returns only once its answer is in, so the requests are recorded in the order they
  // were made and can be checked by index.
  const auto seen = server.requests();
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].method, "PUT");
  EXPECT_EQ(seen[0].target, "/api/sync/glossary");
  EXPECT_EQ(seen[0].header("content-type"), "application/json");
  EXPECT_EQ(seen[0].header("if-match"), "7");
  // The version argument ends up in the user agent, which the page did not supply.
  EXPECT_EQ(seen[0].header("user-agent"), "parlowen-desktop/0.1.0 (linux)");
  EXPECT_EQ(seen[0].headers.count("expect"), 0u) << "a large body must not wait for 100-continue";
  EXPECT_EQ(seen[0].body, std::string(200000, 'x'));
  EXPECT_EQ(seen[1].method, "get");
  EXPECT_EQ(seen[2].headers.count("content-type"), 0u) << "no content type the page did not send";
  EXPECT_EQ(seen[2].header("content-length"), "0");
  EXPECT_EQ(seen[2].headers.count("authorization"), 0u);
}

TEST(PerformRequest, AnswersErrorStatusesAndCopiesOnlyTextHeaders) {
  ScriptedServer server([](const SeenRequest& r, Connection& c) {
    if (r.target == "/gone") {
      // The repeated Set-Cookie checks that a later value replaces an earlier one under the same
      // name. The accented value is not plain ASCII and is left out of the answer, while a tab
      // inside a value is kept.
      c.send(response(404, {"Content-Length: 9", "Set-Cookie: a=1", "Set-Cookie: b=2", "X-Latin: caf\xc3\xa9", "X-Tab: a\tb"},
                      "not found"));
    } else {
      // The literal is split because "b" is a hex digit and would otherwise be read as part of the
      // escape before it.
      c.send(response(409, {"Content-Type: text/plain; charset=iso-8859-1", "Content-Length: 4"}, "a\xff\xfe" "b"));
    }
  });
  auto gone = perform_request(get(server.base() + "/gone"), server.base(), "0.1.0");
  ASSERT_TRUE(gone.has_value()) << gone.error();
  EXPECT_EQ(gone->status, 404);
  EXPECT_EQ(gone->body, "not found");
  EXPECT_EQ(gone->headers.at("set-cookie"), "b=2");
  EXPECT_EQ(gone->headers.count("x-latin"), 0u);
  EXPECT_EQ(gone->headers.at("x-tab"), "a\tb");
  auto conflict = perform_request(get(server.base() + "/conflict"), server.base(), "0.1.0");
  ASSERT_TRUE(conflict.has_value()) << conflict.error();
  EXPECT_EQ(conflict->status, 409);
  // The declared charset is ignored and the body is read as UTF-8. Each bad byte becomes one
  // replacement character of three bytes, so the 4 bytes sent turn into 1 + 3 + 3 + 1 = 8.
  EXPECT_EQ(conflict->body, "a\xef\xbf\xbd\xef\xbf\xbd" "b");
  // The 26 characters compared reach just past the quote that opens the first header name, so this
  // pins the key order, status before headers, without depending on which header comes first.
  EXPECT_EQ(net_response_json(*conflict).dump().substr(0, 26), R"({"status":409,"headers":{")");
}

TEST(PerformRequest, RefusesForbiddenBytesBeforeAnythingIsSent) {
  ScriptedServer server([](const SeenRequest&, Connection& c) { c.send(response(200, {"Content-Length: 0"})); });
  struct Case {
    std::string method;
    std::map<std::string, std::string> headers;
    const char* error;
  };
  // A line break in a name or value would start a header of its own on the wire. The value with a
  // NUL is built with an explicit length, since a plain literal would stop at "a". Header faults
  // are reported under "network:", method faults under "method:".
  for (const auto& c : {Case{"GET", {{"X-A\r\nX-Injected", "1"}}, "network: invalid HTTP header name"},
                        Case{"GET", {{"X-A", "1\r\nX-Injected: 2"}}, "network: invalid HTTP header value"},
                        Case{"GET", {{"X-A", std::string("a\0b", 3)}}, "network: invalid HTTP header value"},
                        Case{"GET", {{"X-A", "del\x7f"}}, "network: invalid HTTP header value"},
                        Case{"GET", {{"", "1"}}, "network: invalid HTTP header name"},
                        Case{"GE T", {}, "method: invalid HTTP method"},
                        Case{"", {}, "method: invalid HTTP method"}}) {
    NetRequest request{server.base() + "/x", c.method, c.headers, std::nullopt};
    auto answer = perform_request(request, server.base(), "0.1.0");
    ASSERT_FALSE(answer.has_value());
    EXPECT_EQ(answer.error(), c.error);
  }
  // Checked after the whole loop, so a request that slipped out for any row shows up here.
  EXPECT_TRUE(server.requests().empty());
  // A tab and bytes above 7F are allowed in a value that is sent, although a received header with
  // such bytes is dropped. Index 0 below relies on the loop having sent nothing.
  NetRequest fine{server.base() + "/x", "GET", {{"X-A", "tab\there caf\xc3\xa9"}}, std::nullopt};
  ASSERT_TRUE(perform_request(fine, server.base(), "0.1.0").has_value());
  EXPECT_EQ(server.requests().at(0).header("x-a"), "tab\there caf\xc3\xa9");
}

TEST(PerformRequest, FollowsRedirectsOnlyWithinTheOrigin) {
  ScriptedServer elsewhere([](const SeenRequest&, Connection& c) { c.send(response(200, {"Content-Length: 6"}, "leaked")); });
  const std::string away = elsewhere.base() + "/internal";
  // The handler keeps a reference to the address, so that string is declared first and outlives
  // the server. The last branch serves the landing page and echoes method and body, which shows
  // how a redirect was replayed; its length is method + body + 1 for the colon, for example 4 + 7
  // + 1 = 12 for "POST:payload".
  ScriptedServer site([&away](const SeenRequest& r, Connection& c) {
    if (r.target == "/see-other") c.send(response(303, {"Location: /landing", "Content-Length: 0"}));
    else if (r.target == "/temporary") c.send(response(307, {"Location: /landing", "Content-Length: 0"}));
    else if (r.target == "/away") c.send(response(302, {"Location: " + away, "Content-Length: 5"}, "moved"));
    else c.send(response(200, {"Content-Length: " + std::to_string(r.method.size() + r.body.size() + 1)}, r.method + ":" + r.body));
  });
  NetRequest post{site.base() + "/see-other", "POST", {{"content-type", "text/plain"}}, std::string("payload")};
  auto see_other = perform_request(post, site.base(), "0.1.0");
  ASSERT_TRUE(see_other.has_value()) << see_other.error();
  EXPECT_EQ(see_other->status, 200);
  // A 303 turns the POST into a GET and drops its body, so nothing follows the colon. The 307
  // below must repeat both.
  EXPECT_EQ(see_other->body, "GET:");
  post.url = site.base() + "/temporary";
  auto temporary = perform_request(post, site.base(), "0.1.0");
  ASSERT_TRUE(temporary.has_value()) << temporary.error();
  EXPECT_EQ(temporary->body, "POST:payload");

  // A redirect that leaves the origin is not an error: the page gets the 302 itself, with its
  // Location and body.
  auto off_site = perform_request(get(site.base() + "/away"), site.base(), "0.1.0");
  ASSERT_TRUE(off_site.has_value()) << off_site.error();
  EXPECT_EQ(off_site->status, 302);
  EXPECT_EQ(off_site->headers.at("location"), away);
  EXPECT_EQ(off_site->body, "moved");
  EXPECT_TRUE(elsewhere.requests().empty()) << "the host must not fetch an address off the site";
}

TEST(PerformRequest, TimesOutWaitingForTheHeadAndForTheBody) {
  // Declared before the server because the handler holds its address, so it is destroyed after the
  // server.
  std::atomic<bool> release{false};
  ScriptedServer server([&release](const SeenRequest& r, Connection& c) {
    // Promises 10 bytes and sends 3, so the head is complete but the body never is. Any other
    // target gets no bytes at all. The error prefix tells the two apart: "network:" before the
    // head has arrived, "read:" after it.
    if (r.target == "/slow-body") c.send("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc");
    c.stall(&release);
  });
  // Long enough that a busy machine still gets the head in time, short enough for a test.
  const RelayLimits quick{std::chrono::milliseconds(1500)};
  auto head = perform_request(get(server.base() + "/slow-head"), server.base(), "0.1.0", quick);
  ASSERT_FALSE(head.has_value());
  EXPECT_EQ(head.error(), "network: operation timed out");
  auto body = perform_request(get(server.base() + "/slow-body"), server.base(), "0.1.0", quick);
  ASSERT_FALSE(body.has_value());
  EXPECT_EQ(body.error(), "read: operation timed out");
  release = true;
}

TEST(PerformRequest, ReportsUnreachableServersAndOtherSchemesAsNetworkFailures) {
  std::string closed_base;
  {
    // Started only to obtain an address. Once this scope ends the server is gone, and the saved
    // copy of its base points to a port where it no longer listens.
    ScriptedServer gone([](const SeenRequest&, Connection&) {});
    closed_base = gone.base();
  }
  auto refused = perform_request(get(closed_base + "/"), closed_base, "0.1.0");
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().rfind("network: ", 0), 0u) << refused.error();
  // The origin passed in matches the URL, so it is the scheme that makes this fail.
  auto ftp = perform_request(get("ftp://127.0.0.1:9/file"), "ftp://127.0.0.1:9", "0.1.0");
  ASSERT_FALSE(ftp.has_value());
  EXPECT_EQ(ftp.error().rfind("network: ", 0), 0u) << ftp.error();
}

// The command through the dispatcher: argument errors, the origin rule and the window rule.
class RelayCommand : public ::testing::Test {
 protected:
  // Blocks until the command answers, with no time limit, so a command that never answers hangs
  // the test. It has to answer exactly once, as a second set_value on the promise would throw. The
  // promise is shared so that the callback can hold it as long as it needs.
  Answer call(const Json& payload, const std::string& window = "main", const std::string& command = "net_request") {
    auto promise = std::make_shared<std::promise<Answer>>();
    Invocation invocation{command, Payload{payload, false}, window, Responder([promise](const Answer& a) { promise->set_value(a); })};
    EXPECT_TRUE(dispatch_command(app, invocation));
    return promise->get_future().get();
  }

  parlowen::testing::FakeShell shell;
  AppContext context = generate_app_context(EmbeddedAssets{});
  Runtime runtime;
  // Declared last because it is built from the three members above; being destroyed first, it
  // never outlives them.
  App app{shell, context, &runtime};
};

TEST_F(RelayCommand, AppliesTheOriginRuleAndAnswersTheResponseObject) {
  ScriptedServer server([](const SeenRequest&, Connection& c) { c.send(response(200, {"Content-Length: 2", "X-One: 1"}, "{}")); });
  // The variable replaces the built-in origin rather than adding to it, which is why the real
  // site's address is refused just below.
  OriginVariable origin(server.base().c_str());
  EXPECT_EQ(call({{"req", {{"url", std::string(kSiteOrigin) + "/api"}, {"method", "GET"}}}}),
            Answer(failure("refused: " + std::string(kSiteOrigin) + "/api is not the Parlowen site")));
  // This address starts with the allowed base but goes on with ".", so it falls under the same
  // rule as a foreign host.
  EXPECT_EQ(call({{"req", {{"url", server.base() + ".evil/x"}, {"method", "GET"}}}}),
            Answer(failure("refused: " + server.base() + ".evil/x is not the Parlowen site")));
  EXPECT_EQ(call({{"req", {{"method", "GET"}}}}),
            Answer(failure("invalid args `req` for command `net_request`: missing field `url`")));
  auto answer = call({{"req", Json::array({server.base() + "/api", "GET", Json::object(), nullptr})}});
  ASSERT_TRUE(answer.has_value()) << answer.error();
  EXPECT_EQ((*answer)["status"], 200);
  EXPECT_EQ((*answer)["headers"]["x-one"], "1");
  EXPECT_EQ((*answer)["body"], "{}");
  // Only the last call reached the server; the two refusals and the argument error were answered
  // without sending anything.
  EXPECT_EQ(server.requests().size(), 1u);
}

TEST_F(RelayCommand, ServesTheMainWindowOnly) {
  for (const char* command : {"net_request", "account_token_get", "account_token_set", "account_token_delete"}) {
    // The payload lacks the arguments net_request needs, yet the answer is about the window, so
    // that rule is applied before the arguments are read.
    EXPECT_EQ(call(Json::object(), "quick", command),
              Answer(failure(std::string(command) + " is not allowed on window \"quick\"")));
  }
}

}  // namespace
}  // namespace parlowen::net
