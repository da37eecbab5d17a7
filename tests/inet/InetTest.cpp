// The request layer against real nginx and tinyproxy on 127.0.0.1 and our fault server.
#include <gtest/gtest.h>

#include <cstring>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "platform/inet/Inet.h"
#include "servers/TestServers.h"

using namespace zu::inet;
using zutest::FaultRequest;
using zutest::FaultServer;
using zutest::NginxServer;
using zutest::TinyproxyServer;

namespace {

using Clock = std::chrono::steady_clock;

struct TEvent {
  unsigned Status;
  std::string Text;  // the zero-terminated text events carry
  std::uintptr_t Context;
};

struct TRecorder {
  std::mutex M;
  std::vector<TEvent> Events;
  TStatusCallback Callback() {
    return [this](HINTERNET, std::uintptr_t Context, unsigned Status, const void* Info, unsigned Length) {
      std::string Text;
      const bool IsText = Status == INTERNET_STATUS_REDIRECT || Status == INTERNET_STATUS_RESOLVING_NAME ||
                          Status == INTERNET_STATUS_NAME_RESOLVED || Status == INTERNET_STATUS_CONNECTING_TO_SERVER ||
                          Status == INTERNET_STATUS_CONNECTED_TO_SERVER;
      if (IsText && Info && Length > 0) {
        Text.assign(static_cast<const char*>(Info), Length - 1);
        EXPECT_EQ(static_cast<const char*>(Info)[Length - 1], '\0') << "status " << Status;
      }
      std::lock_guard<std::mutex> L(M);
      Events.push_back({Status, Text, Context});
    };
  }
  std::vector<std::string> Texts(unsigned Status) {
    std::lock_guard<std::mutex> L(M);
    std::vector<std::string> R;
    for (const auto& E : Events)
      if (E.Status == Status) R.push_back(E.Text);
    return R;
  }
  std::vector<unsigned> Codes() {
    std::lock_guard<std::mutex> L(M);
    std::vector<unsigned> R;
    for (const auto& E : Events) R.push_back(E.Status);
    return R;
  }
};

// Session, connection and request for a URL, closed in reverse order.
struct TOpen {
  HINTERNET Session = nullptr, Connect = nullptr, Request = nullptr;
  TRecorder Events;

  explicit TOpen(const std::string& Url, std::uint32_t Flags = 0, const std::string& Verb = "GET",
                 unsigned Access = INTERNET_OPEN_TYPE_DIRECT, const std::string& Proxy = std::string(),
                 const std::string& Bypass = std::string(), const std::string& User = std::string(),
                 const std::string& Password = std::string()) {
    TURLComponents P;
    EXPECT_TRUE(InternetCrackUrl(Url, P)) << Url;
    Session = InternetOpen("zu-test/1.0", Access, Proxy, Bypass, 0);
    EXPECT_NE(Session, nullptr) << GetLastInternetErrorText();
    InternetSetStatusCallback(Session, Events.Callback());
    Connect = InternetConnect(Session, P.HostName, P.Port, User, Password, INTERNET_SERVICE_HTTP, 0, 77);
    EXPECT_NE(Connect, nullptr) << GetLastInternetErrorText();
    if (P.Scheme == "https") Flags |= INTERNET_FLAG_SECURE;
    Request = HttpOpenRequest(Connect, Verb, P.UrlPath + P.ExtraInfo, "", "http://referer.example/",
                              {"text/html, */*"}, Flags, 0);
    EXPECT_NE(Request, nullptr) << GetLastInternetErrorText();
  }
  ~TOpen() {
    for (HINTERNET* H : {&Request, &Connect, &Session})
      if (*H) InternetCloseHandle(*H);
  }
  bool Send() { return HttpSendRequest(Request, "", nullptr, 0); }
  std::string Info(unsigned Level) {
    std::string V;
    return HttpQueryInfo(Request, Level, V) ? V : "<none>";
  }
  int Status() { return std::atoi(Info(HTTP_QUERY_STATUS_CODE).c_str()); }
  // The whole body in reads of Chunk bytes; Ok false when a read failed.
  std::string Body(std::size_t Chunk = 4096, bool* Ok = nullptr) {
    std::string All;
    std::vector<char> Buf(Chunk);
    for (;;) {
      std::size_t Got = 0;
      if (!InternetReadFile(Request, Buf.data(), Buf.size(), Got)) {
        if (Ok) *Ok = false;
        return All;
      }
      if (Got == 0) break;
      EXPECT_LE(Got, Chunk);
      All.append(Buf.data(), Got);
    }
    if (Ok) *Ok = true;
    return All;
  }
};

std::string Pattern(std::size_t Size) {
  std::string S(Size, '\0');
  std::uint32_t X = 12345;
  for (auto& C : S) {
    X = X * 1103515245u + 12345u;
    C = static_cast<char>(X >> 24);
  }
  return S;
}

long ElapsedMs(Clock::time_point Start) {
  return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - Start).count());
}

class NginxTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { Server = new NginxServer(); }
  static void TearDownTestSuite() {
    delete Server;
    Server = nullptr;
  }
  void SetUp() override { ASSERT_TRUE(Server->Ok()) << Server->Error(); }
  static NginxServer* Server;
};
NginxServer* NginxTest::Server = nullptr;

}  // namespace

// ---------- URLs ----------

TEST(InetUrl, CrackUrlSplitsAndDecodes) {
  TURLComponents P;
  ASSERT_TRUE(InternetCrackUrl("http://us%40er:pa%3Ass@Example.COM:8080/dir/my%20file.exe?a=1&b=%41#top", P));
  EXPECT_EQ(P.Scheme, "http");
  EXPECT_EQ(P.HostName, "Example.COM");
  EXPECT_EQ(P.UserName, "us@er");
  EXPECT_EQ(P.Password, "pa:ss");
  EXPECT_EQ(P.UrlPath, "/dir/my file.exe");
  EXPECT_EQ(P.ExtraInfo, "?a=1&b=A#top");
  EXPECT_EQ(P.Port, 8080);

  ASSERT_TRUE(InternetCrackUrl("https://host", P));
  EXPECT_EQ(P.Port, 443);
  EXPECT_EQ(P.UrlPath, "/");
  EXPECT_EQ(P.ExtraInfo, "");
  ASSERT_TRUE(InternetCrackUrl("http://[::1]:81/x", P));
  EXPECT_EQ(P.HostName, "::1");
  EXPECT_EQ(P.Port, 81);
  ASSERT_TRUE(InternetCrackUrl("file:///tmp/some%20file.txt", P));
  EXPECT_EQ(P.Scheme, "file");
  EXPECT_EQ(P.UrlPath, "/tmp/some file.txt");

  EXPECT_FALSE(InternetCrackUrl("example.com/index.html", P));  // the caller adds "http://"
  EXPECT_FALSE(InternetCrackUrl("http://", P));
  EXPECT_EQ(GetLastInternetError(), ERROR_INTERNET_INVALID_URL);
}

// ---------- plain GETs against nginx ----------

TEST_F(NginxTest, PausedBodyPulledInSmallReads) {
  const std::string Big = Pattern(1 << 20);
  Server->Put("big.bin", Big);
  TOpen O(Server->Url("/big.bin"));
  ASSERT_TRUE(O.Send()) << GetLastInternetErrorText();
  EXPECT_EQ(O.Status(), 200);
  EXPECT_EQ(O.Info(HTTP_QUERY_STATUS_TEXT), "OK");
  EXPECT_EQ(O.Info(HTTP_QUERY_CONTENT_LENGTH), "1048576");
  EXPECT_EQ(O.Info(HTTP_QUERY_CONTENT_TYPE), "application/octet-stream");
  std::string Custom = "content-LENGTH";
  ASSERT_TRUE(HttpQueryInfo(O.Request, HTTP_QUERY_CUSTOM, Custom));
  EXPECT_EQ(Custom, "1048576");
  const std::string Raw = O.Info(HTTP_QUERY_RAW_HEADERS_CRLF);
  EXPECT_EQ(Raw.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << Raw;
  EXPECT_NE(Raw.find("\r\nContent-Length: 1048576\r\n"), std::string::npos) << Raw;
  EXPECT_EQ(Raw.substr(Raw.size() - 4), "\r\n\r\n");
  std::string V;
  EXPECT_FALSE(HttpQueryInfo(O.Request, HTTP_QUERY_CONTENT_RANGE, V));
  EXPECT_EQ(GetLastInternetError(), ERROR_HTTP_HEADER_NOT_FOUND);

  const std::string Got = O.Body(1000);
  EXPECT_EQ(Got.size(), Big.size());
  EXPECT_TRUE(Got == Big);
  std::size_t Read = 1;
  char C;
  EXPECT_TRUE(InternetReadFile(O.Request, &C, 1, Read));  // the end stays the end
  EXPECT_EQ(Read, 0u);

  // The events of one request, in order, with the connection's context.
  const auto Codes = O.Events.Codes();
  auto Pos = [&](unsigned S) { return std::find(Codes.begin(), Codes.end(), S) - Codes.begin(); };
  for (unsigned S : {INTERNET_STATUS_HANDLE_CREATED, INTERNET_STATUS_CONNECTING_TO_SERVER,
                     INTERNET_STATUS_CONNECTED_TO_SERVER, INTERNET_STATUS_SENDING_REQUEST, INTERNET_STATUS_REQUEST_SENT,
                     INTERNET_STATUS_RECEIVING_RESPONSE, INTERNET_STATUS_RESPONSE_RECEIVED,
                     INTERNET_STATUS_REQUEST_COMPLETE})
    EXPECT_LT(Pos(S), static_cast<long>(Codes.size())) << "missing status " << S;
  EXPECT_LT(Pos(INTERNET_STATUS_CONNECTING_TO_SERVER), Pos(INTERNET_STATUS_CONNECTED_TO_SERVER));
  EXPECT_LT(Pos(INTERNET_STATUS_CONNECTED_TO_SERVER), Pos(INTERNET_STATUS_SENDING_REQUEST));
  EXPECT_LT(Pos(INTERNET_STATUS_REQUEST_SENT), Pos(INTERNET_STATUS_RESPONSE_RECEIVED));
  EXPECT_LT(Pos(INTERNET_STATUS_RESPONSE_RECEIVED), Pos(INTERNET_STATUS_REQUEST_COMPLETE));
  EXPECT_EQ(O.Events.Texts(INTERNET_STATUS_CONNECTED_TO_SERVER), std::vector<std::string>{"127.0.0.1"});
  for (const auto& E : O.Events.Events) EXPECT_EQ(E.Context, 77u) << "status " << E.Status;
}

TEST_F(NginxTest, ReadsIntoASinkTakeBlocksWithoutACopy) {
  const std::string Big = Pattern(1 << 20);
  Server->Put("big.bin", Big);
  {
    // Blocks of 100000 bytes, each handed over in the pieces the network brought.
    TOpen O(Server->Url("/big.bin"));
    ASSERT_TRUE(O.Send()) << GetLastInternetErrorText();
    std::string Got;
    std::size_t Pieces = 0, Read = 0;
    const TBodySink Sink = [&](const char* Data, std::size_t N) {
      Got.append(Data, N);
      ++Pieces;
      return true;
    };
    std::vector<std::size_t> Blocks;
    while (InternetReadFileTo(O.Request, 100000, Sink, Read) && Read > 0) Blocks.push_back(Read);
    EXPECT_TRUE(Got == Big);
    ASSERT_EQ(Blocks.size(), 11u);
    for (std::size_t I = 0; I + 1 < Blocks.size(); ++I) EXPECT_EQ(Blocks[I], 100000u) << "block " << I;
    EXPECT_EQ(Blocks.back(), Big.size() % 100000);
    EXPECT_GE(Pieces, Blocks.size());
  }
  {
    // A sink that refuses stops the transfer; the request stays failed.
    TOpen O(Server->Url("/big.bin"));
    ASSERT_TRUE(O.Send());
    std::size_t Taken = 0, Read = 0;
    const TBodySink Sink = [&](const char*, std::size_t N) {
      if (Taken >= 300000) return false;
      Taken += N;
      return true;
    };
    while (InternetReadFileTo(O.Request, 65536, Sink, Read)) ASSERT_GT(Read, 0u) << "refused before the end";
    EXPECT_EQ(GetLastInternetError(), ERROR_INTERNET_OPERATION_CANCELLED);
    EXPECT_GE(Taken, 300000u);
    EXPECT_LT(Taken, Big.size());
    char C;
    EXPECT_FALSE(InternetReadFile(O.Request, &C, 1, Read));
    EXPECT_EQ(GetLastInternetError(), ERROR_INTERNET_OPERATION_CANCELLED);
  }
}

TEST_F(NginxTest, RangesAnd416AndHeaderReplacement) {
  const std::string Data = Pattern(5000);
  Server->Put("range.bin", Data);
  TOpen O(Server->Url("/range.bin"));
  ASSERT_TRUE(HttpAddRequestHeaders(O.Request, "RANGE: bytes=100-199\r\n", HTTP_ADDREQ_FLAG_ADD));
  ASSERT_TRUE(O.Send());
  EXPECT_EQ(O.Status(), 206);
  EXPECT_EQ(O.Info(HTTP_QUERY_CONTENT_RANGE), "bytes 100-199/5000");
  EXPECT_TRUE(O.Body(7) == Data.substr(100, 100));

  ASSERT_TRUE(HttpAddRequestHeaders(O.Request, "Range: bytes=6000-\r\n", HTTP_ADDREQ_FLAG_REPLACE));
  ASSERT_TRUE(O.Send());
  EXPECT_EQ(O.Status(), 416);
  O.Body();

  ASSERT_TRUE(HttpAddRequestHeaders(O.Request, "Range: bytes=4990-\r\n", HTTP_ADDREQ_FLAG_REPLACE));
  ASSERT_TRUE(O.Send());  // the same handle again, with the replaced range
  EXPECT_EQ(O.Status(), 206);
  EXPECT_TRUE(O.Body() == Data.substr(4990));
  const std::string Log = Server->AccessLog();
  EXPECT_NE(Log.find("GET /range.bin 206 \"-\" \"-\" \"bytes=100-199\""), std::string::npos) << Log;
  EXPECT_NE(Log.find("GET /range.bin 416 \"-\" \"-\" \"bytes=6000-\""), std::string::npos) << Log;
  EXPECT_NE(Log.find("GET /range.bin 206 \"-\" \"-\" \"bytes=4990-\""), std::string::npos) << Log;

  TOpen Head(Server->Url("/range.bin"), 0, "HEAD");
  ASSERT_TRUE(Head.Send());
  EXPECT_EQ(Head.Status(), 200);
  EXPECT_EQ(Head.Info(HTTP_QUERY_CONTENT_LENGTH), "5000");
  EXPECT_EQ(Head.Body(), "");

  EXPECT_FALSE(HttpAddRequestHeaders(O.Request, "Good: 1\r\nno colon here\r\n", HTTP_ADDREQ_FLAG_ADD));
  EXPECT_EQ(GetLastInternetError(), ERROR_HTTP_INVALID_HEADER);
  EXPECT_FALSE(HttpAddRequestHeaders(O.Request, ": empty name\r\n", HTTP_ADDREQ_FLAG_ADD));
}

TEST_F(NginxTest, NoCacheFlagsAndRequestHeaders) {
  auto Echo = [&](std::uint32_t Flags) {
    TOpen O(Server->Url("/headers"), Flags);
    HttpAddRequestHeaders(O.Request, "X-Test: yes\r\n", HTTP_ADDREQ_FLAG_ADD);
    EXPECT_TRUE(O.Send());
    return O.Body();
  };
  const std::string Plain = Echo(0);
  EXPECT_NE(Plain.find("pragma=\n"), std::string::npos) << Plain;
  EXPECT_NE(Plain.find("cache-control=\n"), std::string::npos) << Plain;
  EXPECT_NE(Plain.find("user-agent=zu-test/1.0\n"), std::string::npos) << Plain;
  EXPECT_NE(Plain.find("referer=http://referer.example/\n"), std::string::npos) << Plain;
  EXPECT_NE(Plain.find("accept=text/html, */*\n"), std::string::npos) << Plain;
  EXPECT_NE(Plain.find("x-test=yes\n"), std::string::npos) << Plain;
  for (std::uint32_t F : {INTERNET_FLAG_PRAGMA_NOCACHE, INTERNET_FLAG_RELOAD}) {
    const std::string Body = Echo(F);
    EXPECT_NE(Body.find("pragma=no-cache\n"), std::string::npos) << Body;
    EXPECT_NE(Body.find("cache-control=no-cache\n"), std::string::npos) << Body;
  }
}

TEST_F(NginxTest, CookiesPerSessionUnlessNoCookies) {
  for (bool NoCookies : {false, true}) {
    const std::uint32_t Flags = NoCookies ? static_cast<std::uint32_t>(INTERNET_FLAG_NO_COOKIES) : 0u;
    TOpen O(Server->Url("/cookie/set"), Flags);
    ASSERT_TRUE(O.Send());
    EXPECT_EQ(O.Body(), "set\n");
    HINTERNET Second = HttpOpenRequest(O.Connect, "GET", "/headers", "", "", {}, Flags, 0);
    ASSERT_TRUE(HttpSendRequest(Second, "", nullptr, 0));
    std::string Body(4096, '\0');
    std::size_t Got = 0;
    ASSERT_TRUE(InternetReadFile(Second, Body.data(), Body.size(), Got));
    Body.resize(Got);
    EXPECT_NE(Body.find(NoCookies ? "cookie=\n" : "cookie=zu=1\n"), std::string::npos) << Body;
    InternetCloseHandle(Second);
  }
}

// ---------- redirects ----------

TEST_F(NginxTest, RedirectsFollowedAndReported) {
  TOpen O(Server->Url("/redirect/chain"));
  ASSERT_TRUE(O.Send()) << GetLastInternetErrorText();
  EXPECT_EQ(O.Status(), 200);
  EXPECT_EQ(O.Body(), "Hello, world!\n");
  EXPECT_EQ(O.Events.Texts(INTERNET_STATUS_REDIRECT),
            (std::vector<std::string>{Server->Url("/redirect/301"), Server->Url("/hello.txt")}));

  TOpen Manual(Server->Url("/redirect/302"), INTERNET_FLAG_NO_AUTO_REDIRECT);
  ASSERT_TRUE(Manual.Send());
  EXPECT_EQ(Manual.Status(), 302);
  EXPECT_EQ(Manual.Info(HTTP_QUERY_LOCATION), Server->Url("/hello.txt"));
  EXPECT_TRUE(Manual.Events.Texts(INTERNET_STATUS_REDIRECT).empty());

  TOpen Loop(Server->Url("/redirect/loop"));
  EXPECT_FALSE(Loop.Send());
  EXPECT_EQ(GetLastInternetError(), ERROR_HTTP_REDIRECT_FAILED);
  EXPECT_EQ(Loop.Events.Texts(INTERNET_STATUS_REDIRECT).size(), 20u);
}

TEST_F(NginxTest, RedirectMethodRules) {
  const std::string Form = "a=1&b=2";
  TOpen See(Server->Url("/redirect/303"), 0, "POST");
  ASSERT_TRUE(HttpSendRequest(See.Request, "Content-Type: application/x-www-form-urlencoded", Form.data(),
                              Form.size()));
  EXPECT_EQ(See.Body(), "Hello, world!\n");
  TOpen Keep(Server->Url("/redirect/307"), 0, "POST");
  ASSERT_TRUE(HttpSendRequest(Keep.Request, "Content-Type: application/x-www-form-urlencoded", Form.data(),
                              Form.size()));
  EXPECT_NE(Keep.Body().find("method=POST\n"), std::string::npos);
  const std::string Log = Server->AccessLogWith({"POST /redirect/303 303", "GET /hello.txt 200", "POST /headers 200"});
  EXPECT_NE(Log.find("POST /redirect/303 303"), std::string::npos) << Log;
  EXPECT_NE(Log.find("GET /hello.txt 200"), std::string::npos) << Log;
  EXPECT_NE(Log.find("POST /headers 200"), std::string::npos) << Log;
}

TEST_F(NginxTest, SchemeChangesOnRedirect) {
  zutest::ScopedEnv Ca("SSL_CERT_FILE", Server->CaFile().c_str());
  {
    TOpen Down(Server->TlsUrl(Server->TlsPort(), "/redirect/to-http"));
    EXPECT_FALSE(Down.Send());
    EXPECT_EQ(GetLastInternetError(), ERROR_INTERNET_HTTPS_TO_HTTP_ON_REDIR);
  }
  {
    TOpen Down(Server->TlsUrl(Server->TlsPort(), "/redirect/to-http"), INTERNET_FLAG_IGNORE_REDIRECT_TO_HTTP);
    ASSERT_TRUE(Down.Send()) << GetLastInternetErrorText();
    EXPECT_EQ(Down.Body(), "Hello, world!\n");
  }
  {
    TOpen Up(Server->Url("/redirect/to-https"));  // followed without being asked, as WinINet does
    ASSERT_TRUE(Up.Send()) << GetLastInternetErrorText();
    EXPECT_EQ(Up.Body(), "Hello, world!\n");
    EXPECT_EQ(Up.Events.Texts(INTERNET_STATUS_REDIRECT),
              std::vector<std::string>{Server->TlsUrl(Server->TlsPort(), "/hello.txt")});
  }
}

// ---------- authentication ----------

TEST_F(NginxTest, BasicAuthThroughOptionsAndResend) {
  TOpen O(Server->Url("/protected/secret.txt"));
  ASSERT_TRUE(O.Send());
  EXPECT_EQ(O.Status(), 401);
  EXPECT_EQ(O.Info(HTTP_QUERY_WWW_AUTHENTICATE), "Basic realm=\"Members\"");
  ASSERT_TRUE(InternetSetOption(O.Request, INTERNET_OPTION_USERNAME, std::string(NginxServer::User())));
  ASSERT_TRUE(InternetSetOption(O.Request, INTERNET_OPTION_PASSWORD, std::string("wrong")));
  ASSERT_TRUE(O.Send());
  EXPECT_EQ(O.Status(), 401);
  ASSERT_TRUE(InternetSetOption(O.Request, INTERNET_OPTION_PASSWORD, std::string(NginxServer::Password())));
  ASSERT_TRUE(O.Send());
  EXPECT_EQ(O.Status(), 200);
  EXPECT_EQ(O.Body(), "members only\n");

  TOpen Given(Server->Url("/protected/secret.txt"), 0, "GET", INTERNET_OPEN_TYPE_DIRECT, "", "", NginxServer::User(),
              NginxServer::Password());
  ASSERT_TRUE(Given.Send());
  EXPECT_EQ(Given.Status(), 200);
  TOpen Refused(Server->Url("/protected/secret.txt"), INTERNET_FLAG_NO_AUTH, "GET", INTERNET_OPEN_TYPE_DIRECT, "", "",
                NginxServer::User(), NginxServer::Password());
  ASSERT_TRUE(Refused.Send());
  EXPECT_EQ(Refused.Status(), 401);
}

// ---------- certificates ----------

TEST_F(NginxTest, CertificateIgnoresSkipOnlyTheirOwnError) {
  zutest::ScopedEnv Store("SSL_CERT_FILE", Server->CaFile().c_str());
  struct TCase {
    int Port;
    unsigned Error;       // without any ignore
    std::uint32_t Cures;  // the one setting that forgives it
  };
  const std::uint32_t Cn = INTERNET_FLAG_IGNORE_CERT_CN_INVALID, Date = INTERNET_FLAG_IGNORE_CERT_DATE_INVALID,
                      Ca = SECURITY_FLAG_IGNORE_UNKNOWN_CA;
  const TCase Cases[] = {{Server->ExpiredPort(), ERROR_INTERNET_SEC_CERT_DATE_INVALID, Date},
                         {Server->WrongNamePort(), ERROR_INTERNET_SEC_CERT_CN_INVALID, Cn},
                         {Server->SelfSignedPort(), ERROR_INTERNET_INVALID_CA, Ca}};
  auto Try = [&](int Port, std::uint32_t Ignore) {
    TOpen O(Server->TlsUrl(Port, "/hello.txt"), Ignore & (Cn | Date));
    if (Ignore & Ca) InternetSetOption(O.Request, INTERNET_OPTION_SECURITY_FLAGS, SECURITY_FLAG_IGNORE_UNKNOWN_CA);
    if (!O.Send()) return GetLastInternetError();
    EXPECT_EQ(O.Body(), "Hello, world!\n");
    return 0u;
  };
  EXPECT_EQ(Try(Server->TlsPort(), 0), 0u) << GetLastInternetErrorText();
  for (const TCase& C : Cases) {
    EXPECT_EQ(Try(C.Port, 0), C.Error) << "port " << C.Port;
    for (std::uint32_t Ignore : {Cn, Date, Ca})
      EXPECT_EQ(Try(C.Port, Ignore), Ignore == C.Cures ? 0u : C.Error) << "port " << C.Port << " ignore " << Ignore;
  }
  zutest::ScopedEnv System("SSL_CERT_FILE", nullptr);  // the system store does not know our authority
  EXPECT_EQ(Try(Server->TlsPort(), 0), ERROR_INTERNET_INVALID_CA);
}

// ---------- proxies ----------

TEST_F(NginxTest, ProxyAnd407ThenCredentials) {
  TinyproxyServer Proxy("proxyuser", "proxypass");
  ASSERT_TRUE(Proxy.Ok());
  for (const std::string& Url :
       std::vector<std::string>{Server->Url("/hello.txt"), Server->TlsUrl(Server->TlsPort(), "/hello.txt")}) {
    SCOPED_TRACE(Url);
    zutest::ScopedEnv Ca("SSL_CERT_FILE", Server->CaFile().c_str());
    TOpen O(Url, 0, "GET", INTERNET_OPEN_TYPE_PROXY, Proxy.Address(), "");
    ASSERT_TRUE(O.Send()) << GetLastInternetErrorText();
    EXPECT_EQ(O.Status(), 407);
    EXPECT_NE(O.Info(HTTP_QUERY_PROXY_AUTHENTICATE).find("Basic"), std::string::npos);
    O.Body();
    ASSERT_TRUE(InternetSetOption(O.Request, INTERNET_OPTION_PROXY_USERNAME, std::string("proxyuser")));
    ASSERT_TRUE(InternetSetOption(O.Request, INTERNET_OPTION_PROXY_PASSWORD, std::string("proxypass")));
    ASSERT_TRUE(O.Send()) << GetLastInternetErrorText();
    EXPECT_EQ(O.Status(), 200);
    EXPECT_EQ(O.Body(), "Hello, world!\n");
  }
  const std::string Log = Proxy.Log();
  EXPECT_NE(Log.find("CONNECT"), std::string::npos) << Log;
}

TEST_F(NginxTest, ProxyChoiceByAccessType) {
  TinyproxyServer Proxy;
  ASSERT_TRUE(Proxy.Ok());
  const std::string Marker = "/hello.txt?via=";
  auto Fetch = [&](unsigned Access, const std::string& Tag, const std::string& Bypass = std::string()) {
    TOpen O(Server->Url(Marker + Tag), 0, "GET", Access, Access == INTERNET_OPEN_TYPE_PROXY ? Proxy.Address() : "",
            Bypass);
    EXPECT_TRUE(O.Send()) << GetLastInternetErrorText();
    EXPECT_EQ(O.Body(), "Hello, world!\n");
  };
  auto ViaProxy = [&](const std::string& Tag) { return Proxy.Log().find("via=" + Tag) != std::string::npos; };
  Fetch(INTERNET_OPEN_TYPE_PROXY, "named");
  Fetch(INTERNET_OPEN_TYPE_PROXY, "bypassed", "127.0.0.1;");
  {
    zutest::ScopedEnv Env("http_proxy", ("http://" + Proxy.Address()).c_str());
    zutest::ScopedEnv NoProxy("no_proxy", nullptr);
    zutest::ScopedEnv NoProxyUpper("NO_PROXY", nullptr);
    Fetch(INTERNET_OPEN_TYPE_PRECONFIG, "environment");
    Fetch(INTERNET_OPEN_TYPE_DIRECT, "direct");
    zutest::ScopedEnv Skip("no_proxy", "127.0.0.1");
    Fetch(INTERNET_OPEN_TYPE_PRECONFIG, "noproxy");
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // tinyproxy writes its log lazily
  EXPECT_TRUE(ViaProxy("named"));
  EXPECT_TRUE(ViaProxy("environment"));
  EXPECT_FALSE(ViaProxy("bypassed"));
  EXPECT_FALSE(ViaProxy("direct"));
  EXPECT_FALSE(ViaProxy("noproxy"));
}

// ---------- the fault server ----------

TEST(InetFaults, StreamedUploadAnsweredAfterTheBody) {
  FaultServer S;
  ASSERT_TRUE(S.Ok());
  S.On("/upload", [](const FaultRequest& R, zutest::FaultConnection& C) {
    C.Send(FaultServer::Response(201, "got " + std::to_string(R.Body.size()) + "\n"));
  });
  const std::string Body = Pattern(300000);
  TOpen O(S.Url("/upload"), 0, "POST");
  ASSERT_TRUE(HttpSendRequestEx(O.Request, "Content-Type: multipart/form-data, boundary=xyz", Body.size()))
      << GetLastInternetErrorText();
  std::size_t Sent = 0;
  while (Sent < Body.size()) {
    std::size_t Written = 0;
    ASSERT_TRUE(InternetWriteFile(O.Request, Body.data() + Sent, std::min<std::size_t>(4096, Body.size() - Sent),
                                  Written));
    ASSERT_GT(Written, 0u);
    Sent += Written;
  }
  std::size_t Written = 1;
  EXPECT_TRUE(InternetWriteFile(O.Request, "x", 1, Written));  // nothing beyond the announced length
  EXPECT_EQ(Written, 0u);
  ASSERT_TRUE(HttpEndRequest(O.Request)) << GetLastInternetErrorText();
  EXPECT_EQ(O.Status(), 201);
  EXPECT_EQ(O.Body(), "got 300000\n");
  const FaultRequest R = S.Last();
  EXPECT_EQ(R.Method, "POST");
  EXPECT_EQ(R.Header("Content-Type"), "multipart/form-data, boundary=xyz");
  EXPECT_EQ(R.Header("Content-Length"), "300000");
  EXPECT_FALSE(R.Has("Expect"));
  EXPECT_TRUE(R.Body == Body);

  // A body shorter than announced cannot end the request.
  ASSERT_TRUE(HttpSendRequestEx(O.Request, "", 10));
  ASSERT_TRUE(InternetWriteFile(O.Request, "12345", 5, Written));
  EXPECT_FALSE(HttpEndRequest(O.Request));
  EXPECT_EQ(GetLastInternetError(), ERROR_INTERNET_INCORRECT_HANDLE_STATE);
}

// With a source the layer keeps no copy of a streamed body: each block goes out while its
// write lasts, and a body that must go out again (here after a 307) is read from the source.
TEST(InetFaults, StreamedBodyReadAgainFromItsSourceNotACopy) {
  FaultServer S;
  ASSERT_TRUE(S.Ok());
  S.On("/moved", FaultServer::Reply(307, "", {"Location: /upload"}));
  S.On("/upload", [](const FaultRequest& R, zutest::FaultConnection& C) {
    C.Send(FaultServer::Response(201, "got " + std::to_string(R.Body.size()) + "\n"));
  });
  const std::string Body = Pattern(200000);
  std::size_t Asked = 0;
  bool Outside = false;
  const TBodySource Source = [&](std::uint64_t Offset, void* Buffer, std::size_t Length) {
    Asked += Length;
    if (Offset + Length > Body.size()) Outside = true;
    std::memcpy(Buffer, Body.data() + Offset, Length);
    return true;
  };
  TOpen O(S.Url("/moved"), 0, "POST");
  ASSERT_TRUE(HttpSendRequestEx(O.Request, "Content-Type: application/octet-stream", Body.size(), Source));
  std::string Block;
  for (std::size_t Sent = 0; Sent < Body.size();) {
    Block = Body.substr(Sent, 5000);
    std::size_t Written = 0;
    ASSERT_TRUE(InternetWriteFile(O.Request, Block.data(), Block.size(), Written)) << GetLastInternetErrorText();
    ASSERT_GT(Written, 0u);
    Sent += Written;
    Block.assign(Block.size(), 'X');  // the caller's buffer is its own again once the write returns
  }
  ASSERT_TRUE(HttpEndRequest(O.Request)) << GetLastInternetErrorText();
  EXPECT_EQ(O.Status(), 201);
  EXPECT_EQ(O.Body(), "got 200000\n");
  const auto Reqs = S.Requests();
  ASSERT_EQ(Reqs.size(), 2u);
  EXPECT_TRUE(Reqs[0].Body == Body) << "the first hop took the blocks as they were written";
  EXPECT_EQ(Reqs[1].Path(), "/upload");
  EXPECT_TRUE(Reqs[1].Body == Body) << "the second hop read the body again";
  EXPECT_EQ(Asked, Body.size()) << "from the source, once, and nothing else";
  EXPECT_FALSE(Outside);
}

TEST(InetFaults, UploadNotTakenOrNotAnswered) {
  FaultServer S;
  ASSERT_TRUE(S.Ok());
  S.OnHead("/nobody-reads", [](const FaultRequest&, zutest::FaultConnection& C) { C.Sleep(20000); });
  S.On("/drop", [](const FaultRequest&, zutest::FaultConnection& C) { C.Close(); });
  {
    TOpen O(S.Url("/nobody-reads"), 0, "POST");
    ASSERT_TRUE(InternetSetOption(O.Request, INTERNET_OPTION_SEND_TIMEOUT, 500u));
    const std::string Block(1 << 20, 'u');
    const std::size_t Total = 256u << 20;  // more than any socket buffers take
    ASSERT_TRUE(HttpSendRequestEx(O.Request, "", Total));
    const auto Start = Clock::now();
    std::size_t Sent = 0, Written = 0;
    while (Sent < Total && InternetWriteFile(O.Request, Block.data(), Block.size(), Written)) Sent += Written;
    EXPECT_LT(Sent, Total);
    EXPECT_EQ(GetLastInternetError(), ERROR_INTERNET_TIMEOUT);
    EXPECT_LT(ElapsedMs(Start), 30000);
  }
  {
    TOpen O(S.Url("/drop"), 0, "POST");
    ASSERT_TRUE(HttpSendRequestEx(O.Request, "", 3));
    std::size_t Written = 0;
    ASSERT_TRUE(InternetWriteFile(O.Request, "abc", 3, Written));
    EXPECT_FALSE(HttpEndRequest(O.Request));  // the body went out, no status came back
    const unsigned E = GetLastInternetError();
    EXPECT_TRUE(E == ERROR_INTERNET_CONNECTION_RESET || E == ERROR_INTERNET_CONNECTION_ABORTED) << E;
    EXPECT_EQ(S.Last().Body, "abc");
  }
}

TEST(InetFaults, ScriptedProxyAuthentication) {
  FaultServer Proxy;  // answering as an HTTP proxy
  ASSERT_TRUE(Proxy.Ok());
  Proxy.On("/x", FaultServer::RequireProxyBasic("pu", "pp", FaultServer::Reply(200, "via proxy")));
  TOpen O("http://127.0.0.1:1/x", 0, "GET", INTERNET_OPEN_TYPE_PROXY,
          "http=127.0.0.1:" + std::to_string(Proxy.Port()) + " https=127.0.0.1:1", "");
  ASSERT_TRUE(O.Send()) << GetLastInternetErrorText();
  EXPECT_EQ(O.Status(), 407);
  EXPECT_EQ(O.Info(HTTP_QUERY_PROXY_AUTHENTICATE), "Basic realm=\"Proxy\"");
  ASSERT_TRUE(InternetSetOption(O.Request, INTERNET_OPTION_PROXY_USERNAME, std::string("pu")));
  ASSERT_TRUE(InternetSetOption(O.Request, INTERNET_OPTION_PROXY_PASSWORD, std::string("pp")));
  ASSERT_TRUE(O.Send());
  EXPECT_EQ(O.Status(), 200);
  EXPECT_EQ(O.Body(), "via proxy");
  const FaultRequest R = Proxy.Last();
  EXPECT_EQ(R.Target, "http://127.0.0.1:1/x");
  EXPECT_FALSE(R.Has("Authorization"));  // proxy credentials never go to the server
}

TEST(InetFaults, UploadRepeatedForAuthenticationAndPostData) {
  FaultServer S;
  ASSERT_TRUE(S.Ok());
  S.On("/form", FaultServer::RequireBasic("u", "p", "Uploads", [](const FaultRequest& R, zutest::FaultConnection& C) {
         C.Send(FaultServer::Response(200, "form " + R.Body));
       }));
  TOpen O(S.Url("/form"), 0, "POST", INTERNET_OPEN_TYPE_DIRECT, "", "", "u", "p");
  const std::string Form = "name=value";
  ASSERT_TRUE(HttpSendRequest(O.Request, "Content-Type: application/x-www-form-urlencoded", Form.data(), Form.size()));
  EXPECT_EQ(O.Status(), 200);
  EXPECT_EQ(O.Body(), "form name=value");
  const auto All = S.Requests();
  ASSERT_EQ(All.size(), 2u);  // curl's own round trip: first without, then with credentials
  EXPECT_FALSE(All[0].Has("Authorization"));
  EXPECT_EQ(All[1].Body, Form);
  EXPECT_EQ(All[1].Header("Content-Type"), "application/x-www-form-urlencoded");

  // A streamed body is sent once per send: the challenge to it asks the caller to send it
  // again (force retry), and the repeat carries the credentials.
  const std::string Big = Pattern(100000);
  ASSERT_TRUE(HttpSendRequestEx(O.Request, "", Big.size()));
  std::size_t Written = 0;
  ASSERT_TRUE(InternetWriteFile(O.Request, Big.data(), Big.size(), Written));
  EXPECT_FALSE(HttpEndRequest(O.Request));
  EXPECT_EQ(GetLastInternetError(), ERROR_INTERNET_FORCE_RETRY);
  EXPECT_FALSE(S.Last().Has("Authorization"));
  ASSERT_TRUE(HttpSendRequestEx(O.Request, "", Big.size()));
  ASSERT_TRUE(InternetWriteFile(O.Request, Big.data(), Big.size(), Written));
  ASSERT_TRUE(HttpEndRequest(O.Request)) << GetLastInternetErrorText();
  EXPECT_EQ(O.Status(), 200);
  EXPECT_TRUE(O.Body() == "form " + Big);
  EXPECT_TRUE(S.Last().Has("Authorization"));
}

TEST(InetFaults, ScriptedAuthAndChangingContent) {
  FaultServer S;
  ASSERT_TRUE(S.Ok());
  S.On("/file", FaultServer::Script({FaultServer::Reply(401, "no", {"WWW-Authenticate: Basic realm=\"Members\""}),
                                     FaultServer::Reply(200, "first version"),
                                     FaultServer::Reply(200, "second version")}));
  TOpen O(S.Url("/file"));
  ASSERT_TRUE(O.Send());
  EXPECT_EQ(O.Status(), 401);
  EXPECT_EQ(O.Body(), "no");
  ASSERT_TRUE(O.Send());
  EXPECT_EQ(O.Body(), "first version");
  ASSERT_TRUE(O.Send());
  EXPECT_EQ(O.Body(), "second version");
  EXPECT_EQ(S.RequestCount(), 3u);
}

TEST(InetFaults, BodyCutShortOrWrongLength) {
  FaultServer S;
  ASSERT_TRUE(S.Ok());
  const std::string Body = Pattern(200000);
  S.On("/cut", FaultServer::CutAfter(Body, 50000));
  S.On("/short", FaultServer::WrongLength("only this", 100));
  {
    TOpen O(S.Url("/cut"));
    ASSERT_TRUE(O.Send());
    EXPECT_EQ(O.Info(HTTP_QUERY_CONTENT_LENGTH), "200000");
    bool Ok = true;
    const std::string Got = O.Body(4096, &Ok);
    EXPECT_FALSE(Ok);
    EXPECT_EQ(GetLastInternetError(), ERROR_INTERNET_CONNECTION_ABORTED);
    EXPECT_TRUE(Got == Body.substr(0, 50000));
    std::size_t Read = 0;
    char C;
    EXPECT_FALSE(InternetReadFile(O.Request, &C, 1, Read));  // and stays failed
  }
  {
    TOpen O(S.Url("/short"));
    ASSERT_TRUE(O.Send());
    bool Ok = true;
    EXPECT_EQ(O.Body(4096, &Ok), "only this");
    EXPECT_FALSE(Ok);
  }
}

TEST(InetFaults, StallEndsByReceiveTimeoutOrCancel) {
  FaultServer S;
  ASSERT_TRUE(S.Ok());
  S.On("/stall", FaultServer::Stall(Pattern(10000), 1000, 20000));
  {
    TOpen O(S.Url("/stall"));
    ASSERT_TRUE(InternetSetOption(O.Request, INTERNET_OPTION_RECEIVE_TIMEOUT, 500u));
    ASSERT_TRUE(O.Send());
    const auto Start = Clock::now();
    bool Ok = true;
    EXPECT_EQ(O.Body(4096, &Ok).size(), 1000u);
    EXPECT_FALSE(Ok);
    EXPECT_EQ(GetLastInternetError(), ERROR_INTERNET_TIMEOUT);
    EXPECT_GE(ElapsedMs(Start), 400);
    EXPECT_LT(ElapsedMs(Start), 5000);
  }
  for (bool Close : {false, true}) {
    SCOPED_TRACE(Close ? "close" : "cancel");
    TOpen O(S.Url("/stall"));
    ASSERT_TRUE(O.Send());
    std::atomic<unsigned> Error{0};
    std::atomic<bool> Returned{false};
    std::atomic<std::size_t> Total{0};
    const HINTERNET Request = O.Request;
    std::thread Reader([&] {
      std::vector<char> Buf(100000);
      std::size_t Got = 0;
      while (InternetReadFile(Request, Buf.data(), Buf.size(), Got) && Got > 0) Total += Got;
      Error = GetLastInternetError();
      Returned = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(Returned);
    const auto Start = Clock::now();
    if (Close) {
      EXPECT_TRUE(InternetCloseHandle(O.Request));  // while the reader is inside a call on it
      O.Request = nullptr;
    } else {
      InternetCancel(O.Request);
    }
    Reader.join();
    EXPECT_LT(ElapsedMs(Start), 2000);
    EXPECT_EQ(Error, ERROR_INTERNET_OPERATION_CANCELLED);
    // A cancel still hands over what the waiting read had received; a closed handle does not.
    EXPECT_EQ(Total, Close ? 0u : 1000u);
    if (!Close) {
      EXPECT_FALSE(O.Send());  // later calls fail at once too
      EXPECT_EQ(GetLastInternetError(), ERROR_INTERNET_OPERATION_CANCELLED);
    } else {
      std::size_t Got = 0;
      char C;
      EXPECT_FALSE(InternetReadFile(Request, &C, 1, Got));
      EXPECT_EQ(GetLastInternetError(), ERROR_INVALID_HANDLE);
    }
  }
}

TEST(InetFaults, ConnectionEndsWithoutStatus) {
  FaultServer S;
  ASSERT_TRUE(S.Ok());
  S.On("/close", FaultServer::CloseWithoutStatus());
  S.On("/reset", FaultServer::ResetWithoutStatus());
  for (const char* Path : {"/close", "/reset"}) {
    TOpen O(S.Url(Path));
    EXPECT_FALSE(O.Send()) << Path;
    const unsigned E = GetLastInternetError();
    EXPECT_TRUE(E == ERROR_INTERNET_CONNECTION_RESET || E == ERROR_INTERNET_CONNECTION_ABORTED) << Path << " " << E;
    std::string V;
    EXPECT_FALSE(HttpQueryInfo(O.Request, HTTP_QUERY_STATUS_CODE, V));
  }
}

// ---------- failures before any response ----------

TEST(InetErrors, NameNotResolvedAndConnectionRefused) {
  {
    TOpen O("http://nothing.invalid/");
    EXPECT_FALSE(O.Send());
    EXPECT_EQ(GetLastInternetError(), ERROR_INTERNET_NAME_NOT_RESOLVED);
    EXPECT_EQ(O.Events.Texts(INTERNET_STATUS_RESOLVING_NAME), std::vector<std::string>{"nothing.invalid"});
  }
  {
    TOpen O("http://127.0.0.1:" + std::to_string(zutest::FreePort()) + "/");
    EXPECT_FALSE(O.Send());
    EXPECT_EQ(GetLastInternetError(), ERROR_INTERNET_CANNOT_CONNECT);
    const auto Codes = O.Events.Codes();
    EXPECT_NE(std::find(Codes.begin(), Codes.end(), INTERNET_STATUS_REQUEST_COMPLETE), Codes.end());
  }
  {
    FaultServer S;  // a connect timeout does not cut a slow answer
    S.On("/late", [](const FaultRequest&, zutest::FaultConnection& C) {
      C.Sleep(700);
      C.Send(FaultServer::Response(200, "late"));
    });
    TOpen O(S.Url("/late"));
    InternetSetOption(O.Request, INTERNET_OPTION_CONNECT_TIMEOUT, 300u);
    ASSERT_TRUE(O.Send()) << GetLastInternetErrorText();
    EXPECT_EQ(O.Body(), "late");
    std::uint32_t V = 0;
    EXPECT_TRUE(InternetQueryOption(O.Request, INTERNET_OPTION_CONNECT_TIMEOUT, V));
    EXPECT_EQ(V, 300u);
    InternetSetOption(O.Request, INTERNET_OPTION_RECEIVE_TIMEOUT, 300u);  // but a receive timeout does
    EXPECT_FALSE(O.Send());
    EXPECT_EQ(GetLastInternetError(), ERROR_INTERNET_TIMEOUT);
  }
}

TEST(InetErrors, HandlesStatesAndPerThreadErrors) {
  std::size_t Got = 0;
  char C;
  EXPECT_FALSE(InternetReadFile(reinterpret_cast<HINTERNET>(0x12345), &C, 1, Got));
  EXPECT_EQ(GetLastInternetError(), ERROR_INVALID_HANDLE);
  HINTERNET S = InternetOpen("a", INTERNET_OPEN_TYPE_DIRECT, "", "", 0);
  ASSERT_NE(S, nullptr);
  EXPECT_FALSE(HttpSendRequest(S, "", nullptr, 0));
  EXPECT_EQ(GetLastInternetError(), ERROR_INTERNET_INCORRECT_HANDLE_TYPE);
  HINTERNET Cn = InternetConnect(S, "127.0.0.1", 1, "", "", INTERNET_SERVICE_HTTP, 0, 0);
  HINTERNET R = HttpOpenRequest(Cn, "GET", "/", "", "", {}, 0, 0);
  std::string V;
  EXPECT_FALSE(HttpQueryInfo(R, HTTP_QUERY_STATUS_CODE, V));
  EXPECT_EQ(GetLastInternetError(), ERROR_INTERNET_INCORRECT_HANDLE_STATE);
  EXPECT_FALSE(InternetSetOption(R, INTERNET_OPTION_USERNAME, 5u));
  EXPECT_EQ(GetLastInternetError(), ERROR_INTERNET_INVALID_OPTION);
  unsigned Other = 0;
  std::thread([&] { Other = GetLastInternetError(); }).join();
  EXPECT_EQ(Other, 0u);
  EXPECT_EQ(GetLastInternetError(), ERROR_INTERNET_INVALID_OPTION);

  std::uint32_t State = 0;
  InternetGoOffline();
  ASSERT_TRUE(InternetQueryOption(nullptr, INTERNET_OPTION_CONNECTED_STATE, State));
  EXPECT_TRUE(State & INTERNET_STATE_DISCONNECTED_BY_USER);
  EXPECT_FALSE(HttpSendRequest(R, "", nullptr, 0));
  EXPECT_EQ(GetLastInternetError(), ERROR_INTERNET_DISCONNECTED);
  EXPECT_TRUE(InternetGoOnline("http://127.0.0.1/"));
  ASSERT_TRUE(InternetQueryOption(nullptr, INTERNET_OPTION_CONNECTED_STATE, State));
  EXPECT_EQ(State, INTERNET_STATE_CONNECTED);

  for (HINTERNET H : {R, Cn, S}) EXPECT_TRUE(InternetCloseHandle(H));
  EXPECT_FALSE(InternetCloseHandle(R));
}

TEST(InetOptions, EveryHandleStartsWithFiniteTimeouts) {
  // A silent server must never hold a caller for ever: a request nobody configured still has
  // its connect, send and receive limits, and a setting on the session reaches new requests.
  HINTERNET S = InternetOpen("a", INTERNET_OPEN_TYPE_DIRECT, "", "", 0);
  ASSERT_NE(S, nullptr);
  HINTERNET Cn = InternetConnect(S, "127.0.0.1", 1, "", "", INTERNET_SERVICE_HTTP, 0, 0);
  HINTERNET R = HttpOpenRequest(Cn, "GET", "/", "", "", {}, 0, 0);
  ASSERT_NE(R, nullptr);
  for (const auto& [Option, Default] : std::vector<std::pair<unsigned, std::uint32_t>>{
           {INTERNET_OPTION_CONNECT_TIMEOUT, INTERNET_DEFAULT_CONNECT_TIMEOUT_MS},
           {INTERNET_OPTION_SEND_TIMEOUT, INTERNET_DEFAULT_SEND_TIMEOUT_MS},
           {INTERNET_OPTION_RECEIVE_TIMEOUT, INTERNET_DEFAULT_RECEIVE_TIMEOUT_MS}}) {
    std::uint32_t V = 0;
    ASSERT_TRUE(InternetQueryOption(R, Option, V));
    EXPECT_EQ(V, Default) << "option " << Option;
    EXPECT_GT(V, 0u);
    EXPECT_LE(V, 120000u) << "of the order of a minute";
  }
  ASSERT_TRUE(InternetSetOption(S, INTERNET_OPTION_RECEIVE_TIMEOUT, 1234u));
  HINTERNET Cn2 = InternetConnect(S, "127.0.0.1", 1, "", "", INTERNET_SERVICE_HTTP, 0, 0);
  HINTERNET R2 = HttpOpenRequest(Cn2, "GET", "/", "", "", {}, 0, 0);
  std::uint32_t V = 0;
  ASSERT_TRUE(InternetQueryOption(R2, INTERNET_OPTION_RECEIVE_TIMEOUT, V));
  EXPECT_EQ(V, 1234u);
  for (HINTERNET H : {R2, Cn2, R, Cn, S}) EXPECT_TRUE(InternetCloseHandle(H));
}

TEST(InetOptions, OfflineSessionLeavesOtherSessionsOnline) {
  FaultServer F;
  F.On("/x", FaultServer::Reply(200, "x"));
  auto Send = [&](unsigned Flags) {
    HINTERNET S = InternetOpen("a", INTERNET_OPEN_TYPE_DIRECT, "", "", Flags);
    HINTERNET Cn = InternetConnect(S, "127.0.0.1", static_cast<std::uint16_t>(F.Port()), "", "",
                                   INTERNET_SERVICE_HTTP, 0, 0);
    HINTERNET R = HttpOpenRequest(Cn, "GET", "/x", "", "", {}, 0, 0);
    const bool Ok = HttpSendRequest(R, "", nullptr, 0);
    const unsigned Error = Ok ? 0 : GetLastInternetError();
    for (HINTERNET H : {R, Cn, S}) InternetCloseHandle(H);
    return Error;
  };
  EXPECT_EQ(Send(INTERNET_FLAG_OFFLINE), ERROR_INTERNET_DISCONNECTED);
  std::uint32_t State = 0;
  ASSERT_TRUE(InternetQueryOption(nullptr, INTERNET_OPTION_CONNECTED_STATE, State));
  EXPECT_EQ(State, INTERNET_STATE_CONNECTED) << "one offline session is no global state";
  EXPECT_EQ(Send(0), 0u);
}
