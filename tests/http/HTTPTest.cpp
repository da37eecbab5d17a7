// The HTTP component against real nginx and our fault-injecting server on 127.0.0.1.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include <chrono>
#include <filesystem>
#include <random>
#include <mutex>
#include <set>

#include "QtTestUtil.h"
#include "TestUtil.h"
#include "http/zuHTTP.h"
#include "platform/framework/FormData.h"
#include "platform/framework/Streams.h"
#include "platform/os/Crypto.h"
#include "platform/os/Files.h"
#include "servers/TestServers.h"

using namespace zu;
using zutest::FaultServer;
using zutest::NginxServer;

namespace {

using Clock = std::chrono::steady_clock;

using zutest::PumpUntil;

std::string Pattern(std::size_t N, unsigned Seed = 1) {
  std::mt19937 Gen(Seed);
  std::string S(N, '\0');
  for (auto& C : S) C = static_cast<char>(Gen());
  return S;
}

struct TRoot : TComponent {
  TRoot() : TComponent(nullptr) {}
};

// Records every outcome event of a component in order.
struct TEvents {
  std::vector<std::string> Names;
  std::string Body;  // the stream handed to OnDone / OnHTTPError / OnConnLost
  std::int64_t FileSize = -1, ConnLostSize = -1, ConnLostRead = -1;
  int HTTPError = 0;
  bool StreamWasNil = false;
  std::int64_t LastProgressRead = -1, LastProgressSize = -1, MaxStep = 0;
  int LastPercent = -1, LastElapsed = -1, LastTimeLeft = 0;
  float FirstRate = -1;
  int Progresses = 0;
  bool Finished = false;

  void Attach(TzuHTTP& H) {
    auto Grab = [this](TStream* S) {
      StreamWasNil = S == nullptr;
      if (S) {
        EXPECT_EQ(S->Position(), 0) << "streams are handed over at position 0";
        Body = StreamToString(*S, false);
      }
    };
    H.OnDone = [this, Grab](TObject*, const std::string&, std::int64_t Size, TStream* S) {
      Names.push_back("Done");
      FileSize = Size;
      Grab(S);
      Finished = true;
    };
    H.OnHTTPError = [this, Grab](TObject*, int Code, TStream* S) {
      Names.push_back("HTTPError");
      HTTPError = Code;
      Grab(S);
    };
    H.OnConnLost = [this, Grab](TObject*, const std::string&, std::int64_t Size, std::int64_t Read, TStream* S) {
      Names.push_back("ConnLost");
      ConnLostSize = Size;
      ConnLostRead = Read;
      Grab(S);
    };
    H.OnAnyError = [this](TObject*) {
      Names.push_back("AnyError");
      Finished = true;
    };
    H.OnHostUnreachable = [this](TObject*) { Names.push_back("HostUnreachable"); };
    H.OnOutputFileError = [this](TObject*) { Names.push_back("OutputFileError"); };
    H.OnDoneInterrupted = [this](TObject*) {
      Names.push_back("DoneInterrupted");
      Finished = true;
    };
    H.OnAborted = [this](TObject*) {
      Names.push_back("Aborted");
      Finished = true;
    };
    H.OnProgress = [this](TObject*, const std::string&, std::int64_t Size, std::int64_t Read, int Elapsed,
                          int Left, std::uint8_t Pct, float Rate, TStream*) {
      if (Progresses == 0) FirstRate = Rate;
      if (LastProgressRead >= 0) MaxStep = std::max(MaxStep, Read - LastProgressRead);
      ++Progresses;
      LastProgressRead = Read;
      LastProgressSize = Size;
      LastPercent = Pct;
      LastElapsed = Elapsed;
      LastTimeLeft = Left;
    };
  }
  bool Has(const std::string& N) const { return std::find(Names.begin(), Names.end(), N) != Names.end(); }
};

// The file holds exactly the first Size bytes of Content (compared without dumping them).
void ExpectFileStartsWith(const std::string& Path, const std::string& Content, std::size_t Size) {
  const std::string Kept = zutest::ReadFile(Path);
  EXPECT_EQ(Kept.size(), Size);
  EXPECT_TRUE(Kept == Content.substr(0, Kept.size())) << "the kept bytes differ from the sent ones";
}

class HTTPTest : public ::testing::Test {
 protected:
  void SetUp() override {
    H = new TzuHTTP(&Root);
    E.Attach(*H);
  }
  bool RunToEnd(int Ms = 20000) {
    if (!H->Read(false)) return false;
    return PumpUntil([&] { return E.Finished && !H->GetThreadBusy(); }, Ms);
  }
  TRoot Root;
  TzuHTTP* H = nullptr;
  TEvents E;
  zutest::TempDir Dir;
};

}  // namespace

TEST(HTTPSettings, DefaultsFlagsAndFormData) {
  TRoot Root;
  auto* H = new TzuHTTP(&Root);
  H->SetName("HTTP1");
  EXPECT_EQ(H->AcceptTypes(), "text/html, */*");
  EXPECT_EQ(H->CacheOptions(), 38);
  EXPECT_EQ(H->InternetOptions(), 32);
  EXPECT_EQ(H->TransferBufferSize(), 4096);
  EXPECT_EQ(H->Proxy()->ProxyBypass(), "127.0.0.1;");
  EXPECT_EQ(H->Proxy()->ProxyPort(), 8080);
  EXPECT_EQ(H->OutputFileAttributes()->Incomplete(), (TzuFileAttributes{atrArchive, atrTemporary}));
  EXPECT_EQ(HTTPRequestFlags(false, H->CacheOptions(), H->InternetOptions()), 0x00400C10u);
  EXPECT_EQ(HTTPRequestFlags(true, H->CacheOptions(), H->InternetOptions()), 0x00800000u + 0x00400C00u)
      << "no temporary file flag for https";
  H->SetTransferBufferSize(10);
  EXPECT_EQ(H->TransferBufferSize(), 255);
  H->SetTransferBufferSize(4096);

  std::string J = WriteComponentToJson(Root);
  for (const char* Absent : {"AcceptTypes", "CacheOptions", "InternetOptions", "Proxy", "ProxyServer", "Agent"})
    EXPECT_EQ(J.find(Absent), std::string::npos) << Absent << " in " << J;
  H->SetAcceptTypes("*/*");
  H->Proxy()->SetProxyServer("proxy.test");
  EXPECT_EQ(WriteComponentToJson(Root).find("ProxyServer"), std::string::npos) << "stored only with atUseProxy";
  H->Proxy()->SetAccessType(atUseProxy);
  H->SetUsername("u");
  H->SetPassword("p");
  J = WriteComponentToJson(Root);
  EXPECT_NE(J.find("\"AcceptTypes\": \"*/*\""), std::string::npos);
  EXPECT_NE(J.find("ProxyServer"), std::string::npos);
  EXPECT_EQ(J.find("\"p\""), std::string::npos) << "the password never in plain form";
  TRoot Copy;
  auto* C = new TzuHTTP(&Copy);
  C->SetName("HTTP1");
  ReadComponentFromJson(Copy, J);
  EXPECT_EQ(C->AcceptTypes(), "*/*");
  EXPECT_EQ(C->Proxy()->AccessType(), atUseProxy);
  EXPECT_EQ(C->Username(), "u");
  EXPECT_EQ(C->Password(), "p");
  // Empty assignments restore the defaults of the sub-objects.
  C->Proxy()->Assign(nullptr);
  EXPECT_EQ(C->Proxy()->AccessType(), atPreconfig);
  EXPECT_EQ(C->Proxy()->ProxyBypass(), "127.0.0.1;");
}

TEST(URLHelpers, NamesAndParts) {
  EXPECT_EQ(URLToFileName("http://host/dir/setup.exe?lang=en&x=1"), "setup.exe");
  EXPECT_EQ(URLToFileName("http://host/dir/my%20setup.exe"), "my setup.exe");
  EXPECT_EQ(URLToFileName("http://host"), "");
  EXPECT_EQ(URLToFileName("http://host/dir/"), "");
  EXPECT_EQ(URLToFileName("http://host/a\\b.txt"), "b.txt");
  EXPECT_EQ(URLToHostName("http://user:pw@example.test:8080/x"), "example.test");
  std::string S, Ho, P, U, W, X;
  std::uint16_t Port = 0;
  ASSERT_TRUE(ParseURL("example.test/page?q=1", S, Ho, P, U, W, X, Port));
  EXPECT_EQ(S, "http");
  EXPECT_EQ(Port, 80);
  EXPECT_EQ(P, "/page");
  EXPECT_EQ(X, "?q=1");
  EXPECT_EQ(HTTPErrorToStr(404), "object not found");
  EXPECT_EQ(HTTPErrorToStr(206), "partial GET furfilled");
  EXPECT_EQ(HTTPErrorToStr(306), "");
  EXPECT_EQ(HTTPErrorToStr(0), "");
  EXPECT_EQ(InternetStatusText(110), "Redirect");
  EXPECT_EQ(InternetStatusText(999), "Unknown status");
}

// The parts fit the buffers the library fills: scheme 32 characters, host 256, user and
// password 128 each, path and extra information 2048 each (decoded); one more gives false
// and leaves the outputs alone.
TEST(URLHelpers, ParseURLKeepsToItsCapacities) {
  std::string S = "keep", Ho = "keep", P = "keep", U = "keep", W = "keep", X = "keep";
  std::uint16_t Port = 7;
  auto Parses = [&](const std::string& Url) { return ParseURL(Url, S, Ho, P, U, W, X, Port); };
  const std::string Host256 = std::string(63, 'h') + "." + std::string(63, 'h') + "." + std::string(63, 'h') + "." +
                              std::string(63, 'h') + "x";  // 256 characters
  ASSERT_EQ(Host256.size(), 256u);
  EXPECT_TRUE(Parses("http://" + Host256 + "/"));
  EXPECT_EQ(Ho, Host256);
  EXPECT_TRUE(Parses("http://" + std::string(128, 'u') + ":" + std::string(128, 'p') + "@host/" +
                     std::string(2047, 'a') + "?" + std::string(2047, 'q')));
  EXPECT_EQ(U.size(), 128u);
  EXPECT_EQ(W.size(), 128u);
  EXPECT_EQ(P.size(), 2048u);
  EXPECT_EQ(X.size(), 2048u);
  EXPECT_TRUE(Parses("http://host/" + std::string(2041, 'a') + "%41%41%41")) << "decoded, the path fits";
  EXPECT_EQ(P.size(), 2045u);
  EXPECT_TRUE(Parses(std::string(32, 's') + "://host/"));
  EXPECT_EQ(S, std::string(32, 's'));

  for (const std::string& TooLong :
       {std::string(33, 's') + "://host/", "http://" + Host256 + "y/",
        "http://" + std::string(129, 'u') + ":p@host/", "http://u:" + std::string(129, 'p') + "@host/",
        "http://host/" + std::string(2048, 'a'), "http://host/?" + std::string(2048, 'q'),
        "http://host/" + std::string(2046, 'a') + "%41%41"}) {
    S = Ho = P = U = W = X = "keep";
    Port = 7;
    EXPECT_FALSE(Parses(TooLong)) << TooLong.substr(0, 40) << "... (" << TooLong.size() << ")";
    EXPECT_EQ(S + Ho + P + U + W + X, "keepkeepkeepkeepkeepkeep");
    EXPECT_EQ(Port, 7);
  }
  EXPECT_EQ(URLToFileName("http://host/" + std::string(2048, 'a')), "");
}

TEST_F(HTTPTest, MillionBytesIntoMemoryWithProgress) {
  NginxServer N;
  ASSERT_TRUE(N.Ok()) << N.Error();
  const std::string Content = Pattern(1000000);
  N.Put("big.bin", Content);
  std::int64_t HeaderLength = -1;
  H->OnHeaderInfo = [&](TObject*, int Code, const std::string& Raw, const std::string&, const std::string&,
                        const std::string&, std::int64_t Len, const std::string&, TDateTime, TDateTime LastMod,
                        TDateTime, const std::string&, bool&) {
    EXPECT_EQ(Code, 200);
    EXPECT_NE(Raw.find("HTTP/1.1 200"), std::string::npos);
    EXPECT_GT(LastMod, 0);
    HeaderLength = Len;
  };
  H->SetURL(N.Url("/big.bin"));
  ASSERT_TRUE(RunToEnd());
  EXPECT_EQ(E.Names, std::vector<std::string>{"Done"});
  EXPECT_EQ(HeaderLength, 1000000);
  EXPECT_EQ(E.FileSize, 1000000);
  EXPECT_TRUE(E.Body == Content);
  EXPECT_LE(E.MaxStep, 4096);
  EXPECT_EQ(E.LastProgressRead, 1000000);
  EXPECT_EQ(E.LastProgressSize, 1000000);
  EXPECT_EQ(E.LastPercent, 100);
  EXPECT_FALSE(H->InUse());
}

TEST_F(HTTPTest, NotFoundBodyGoesToHTTPErrorAndNoFileIsCreated) {
  FaultServer F;
  F.On("/missing", FaultServer::Reply(404, "<html>gone</html>", {"Content-Type: text/html"}));
  H->SetURL(F.Url("/missing"));
  H->SetOutputFileName(Dir.File("out.bin"));
  ASSERT_TRUE(RunToEnd());
  EXPECT_EQ(E.Names, (std::vector<std::string>{"HTTPError", "AnyError"}));
  EXPECT_EQ(E.HTTPError, 404);
  EXPECT_EQ(E.Body, "<html>gone</html>");
  EXPECT_GE(E.Progresses, 1) << "the error body is received with progress";
  EXPECT_FALSE(std::filesystem::exists(Dir.File("out.bin")));
}

TEST_F(HTTPTest, UnresolvableHostAndRefusedPort) {
  H->SetURL("http://no-such-host.invalid/x");
  ASSERT_TRUE(RunToEnd());
  EXPECT_EQ(E.Names, (std::vector<std::string>{"HostUnreachable", "AnyError"}));
  EXPECT_EQ(H->StatusCode(), -1);
  EXPECT_EQ(H->LastErrorReason(), "the host name could not be resolved");
  TEvents E2;
  E2.Attach(*H);
  E = E2;
  E.Attach(*H);
  H->SetURL("http://127.0.0.1:" + std::to_string(zutest::FreePort()) + "/x");
  ASSERT_TRUE(RunToEnd());
  EXPECT_EQ(E.Names, (std::vector<std::string>{"HostUnreachable", "AnyError"}));
  EXPECT_EQ(H->LastErrorReason(), "connection refused");
}

TEST_F(HTTPTest, FileDownloadGetsCompleteAttributesAndANilStream) {
  NginxServer N;
  ASSERT_TRUE(N.Ok()) << N.Error();
  N.Put("rel/app.bin", Pattern(100000, 7));
  H->SetURL(N.Url("/rel/app.bin"));
  H->SetOutputFileName(Dir.File("app.bin"));
  H->OutputFileAttributes()->SetIncomplete({atrArchive, atrHidden, atrTemporary});
  bool SawIncomplete = false;
  H->OnProgress = [&](TObject*, const std::string&, std::int64_t, std::int64_t, int, int, std::uint8_t, float, TStream*) {
    TzuFileAttributes A;
    if (GetFileAttr(Dir.File("app.bin"), A) && A.count(atrHidden) && A.count(atrTemporary)) SawIncomplete = true;
  };
  ASSERT_TRUE(RunToEnd());
  EXPECT_EQ(E.Names, std::vector<std::string>{"Done"});
  EXPECT_TRUE(E.StreamWasNil);
  EXPECT_EQ(E.FileSize, 100000);
  EXPECT_TRUE(SawIncomplete) << "incomplete attributes while it is written";
  TzuFileAttributes A;
  ASSERT_TRUE(GetFileAttr(Dir.File("app.bin"), A));
  EXPECT_EQ(A, TzuFileAttributes{atrArchive});
  EXPECT_EQ(zutest::ReadFile(Dir.File("app.bin")), Pattern(100000, 7));
}

TEST_F(HTTPTest, HeaderInfoRefusingTheBodyGivesOnlyDoneInterrupted) {
  NginxServer N;
  ASSERT_TRUE(N.Ok()) << N.Error();
  N.Put("x.bin", "abc");
  H->SetURL(N.Url("/x.bin"));
  H->SetOutputFileName(Dir.File("x.bin"));
  H->OnHeaderInfo = [](TObject*, int, const std::string&, const std::string&, const std::string&, const std::string&,
                       std::int64_t, const std::string&, TDateTime, TDateTime, TDateTime, const std::string&,
                       bool& Continue) { Continue = false; };
  ASSERT_TRUE(RunToEnd());
  EXPECT_EQ(E.Names, std::vector<std::string>{"DoneInterrupted"});
  EXPECT_FALSE(std::filesystem::exists(Dir.File("x.bin")));
}

TEST_F(HTTPTest, WaitingReadReturnsAfterTheOutcome) {
  NginxServer N;
  ASSERT_TRUE(N.Ok()) << N.Error();
  N.Put("hello2.txt", "Hello, world!\n");
  H->SetURL(N.Url("/hello2.txt"));
  EXPECT_TRUE(H->Read(true));
  EXPECT_EQ(E.Names, std::vector<std::string>{"Done"});
  EXPECT_EQ(E.Body, "Hello, world!\n");
  EXPECT_FALSE(H->GetThreadBusy());
  EXPECT_FALSE(H->GetWaitThread()) << "the waiting mode is restored";
}

TEST_F(HTTPTest, InUseRefusesASecondReadUntilReleased) {
  FaultServer F;
  F.On("/slow", FaultServer::Stall(std::string(10000, 'x'), 10, 300));
  H->SetURL(F.Url("/slow"));
  ASSERT_TRUE(H->Read(false));
  EXPECT_FALSE(H->Read(false));
  EXPECT_TRUE(H->InUse());
  ASSERT_TRUE(PumpUntil([&] { return E.Finished && !H->GetThreadBusy(); }));
  EXPECT_EQ(E.Names, std::vector<std::string>{"Done"});
  EXPECT_TRUE(H->Read(false));
  ASSERT_TRUE(PumpUntil([&] { return E.Names.size() == 2 && !H->GetThreadBusy(); }));
}

TEST_F(HTTPTest, CutConnectionThenResumeCompletesTheFile) {
  // Watched blocks are read one by one, unwatched ones many at a time: both keep every byte.
  for (const bool Watched : {true, false}) {
    SCOPED_TRACE(Watched ? "with progress events" : "without progress events");
    FaultServer F;
    const std::string Content = Pattern(1000000, 3);
    F.On("/big", FaultServer::Script({FaultServer::CutAfter(Content, 500000), FaultServer::File(Content)}));
    E = TEvents();
    E.Attach(*H);
    if (!Watched) H->OnProgress = nullptr;
    H->SetURL(F.Url("/big"));
    H->SetOutputFileName(Dir.File("big.bin"));
    ASSERT_TRUE(RunToEnd());
    EXPECT_EQ(E.Names, (std::vector<std::string>{"ConnLost", "AnyError"}));
    EXPECT_EQ(E.ConnLostSize, 1000000);
    EXPECT_EQ(E.ConnLostRead, 500000);
    EXPECT_EQ(ExtractFileSize(Dir.File("big.bin")), 500000);
    TzuFileAttributes A;
    ASSERT_TRUE(GetFileAttr(Dir.File("big.bin"), A));
    EXPECT_TRUE(A.count(atrTemporary)) << "a lost transfer keeps the incomplete attributes";

    E = TEvents();
    E.Attach(*H);
    if (!Watched) H->OnProgress = nullptr;
    ASSERT_TRUE(H->Resume());
    ASSERT_TRUE(PumpUntil([&] { return E.Finished && !H->GetThreadBusy(); }));
    EXPECT_EQ(E.Names, std::vector<std::string>{"Done"});
    EXPECT_EQ(E.FileSize, 1000000);
    EXPECT_EQ(F.Last().Header("Range"), "bytes=495904-");
    EXPECT_TRUE(zutest::ReadFile(Dir.File("big.bin")) == Content);
    std::filesystem::remove(Dir.File("big.bin"));
  }
}

TEST_F(HTTPTest, ResumeAgainstAChangedFileDownloadsItAgain) {
  FaultServer F;
  const std::string Old = Pattern(200000, 4), New = Pattern(200000, 5);
  F.On("/f", FaultServer::File(New));
  zutest::WriteFile(Dir.File("f.bin"), Old.substr(0, 100000));
  H->SetURL(F.Url("/f"));
  H->SetOutputFileName(Dir.File("f.bin"));
  ASSERT_TRUE(H->Resume());
  ASSERT_TRUE(PumpUntil([&] { return E.Finished && !H->GetThreadBusy(); }));
  EXPECT_EQ(E.Names, std::vector<std::string>{"Done"});
  EXPECT_EQ(E.FileSize, 200000);
  EXPECT_TRUE(zutest::ReadFile(Dir.File("f.bin")) == New);
  ASSERT_GE(F.RequestCount(), 2u);
  EXPECT_EQ(F.Requests()[0].Header("Range"), "bytes=" + std::to_string(100000 - 4096) + "-");
  EXPECT_EQ(F.Last().Header("Range"), "") << "the restart is a full download";
}

TEST_F(HTTPTest, ResumingACompleteFileIsACompletedDownload) {
  FaultServer F;
  const std::string Content = Pattern(50000, 6);
  F.On("/done", FaultServer::File(Content));
  zutest::WriteFile(Dir.File("done.bin"), Content);
  H->SetURL(F.Url("/done"));
  H->SetOutputFileName(Dir.File("done.bin"));
  // Resume asks from one buffer before the end: the server answers 206 with that overlap.
  ASSERT_TRUE(H->ReadRange(50000, 0, false));
  ASSERT_TRUE(PumpUntil([&] { return E.Finished && !H->GetThreadBusy(); }));
  EXPECT_EQ(E.Names, std::vector<std::string>{"Done"}) << "416 for a whole file";
  EXPECT_EQ(E.FileSize, 50000);
  EXPECT_TRUE(zutest::ReadFile(Dir.File("done.bin")) == Content);
}

TEST_F(HTTPTest, NoContentLengthEndsAsDone) {
  FaultServer F;
  F.On("/stream", [](const zutest::FaultRequest&, zutest::FaultConnection& C) {
    C.Send("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + std::string(20000, 'z'));
    C.Close();
  });
  H->SetURL(F.Url("/stream"));
  ASSERT_TRUE(RunToEnd());
  EXPECT_EQ(E.Names, std::vector<std::string>{"Done"});
  EXPECT_EQ(E.Body.size(), 20000u);
  EXPECT_EQ(E.LastPercent, 0);
  EXPECT_EQ(E.LastTimeLeft, -E.LastElapsed);
}

TEST_F(HTTPTest, OutputFileThatCannotBeOpened) {
  FaultServer F;
  F.On("/x", FaultServer::Reply(200, "data"));
  H->SetURL(F.Url("/x"));
  H->SetOutputFileName(Dir.File("no/such/dir/x.bin"));
  ASSERT_TRUE(RunToEnd());
  EXPECT_EQ(E.Names, (std::vector<std::string>{"AnyError", "OutputFileError"}));
}

TEST_F(HTTPTest, OutputFileThatCannotTakeTheDataIsAnOutputFileError) {
  // /dev/full opens like any file and fails every write, as a full disk does: the download
  // must not end as done with the data lost, whether the failure shows while blocks still
  // come or only when the last ones are written out at the end.
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  NginxServer N;
  ASSERT_TRUE(N.Ok()) << N.Error();
  N.Put("big.bin", Pattern(300000));
  N.Put("small.bin", Pattern(20000));
  for (const char* Name : {"/big.bin", "/small.bin"})
    for (const bool Watched : {true, false}) {
      SCOPED_TRACE(std::string(Name) + (Watched ? " with progress events" : " without progress events"));
      E = TEvents();
      E.Attach(*H);
      if (!Watched) H->OnProgress = nullptr;
      H->SetURL(N.Url(Name));
      H->SetOutputFileName("/dev/full");
      ASSERT_TRUE(RunToEnd());
      EXPECT_EQ(E.Names, (std::vector<std::string>{"AnyError", "OutputFileError"}));
      // Blocks reach the file through a buffer: at most that much is reported first.
      EXPECT_LE(E.Progresses * H->TransferBufferSize(), static_cast<int>(TWriteBehindStream::kDefaultCapacity));
      EXPECT_FALSE(H->GetThreadBusy());
    }
}

TEST_F(HTTPTest, ProgressValuesInTheFirstSecond) {
  FaultServer F;
  F.On("/two", FaultServer::Reply(200, std::string(2048, 'k')));
  H->SetTransferBufferSize(2048);
  H->SetURL(F.Url("/two"));
  ASSERT_TRUE(RunToEnd());
  EXPECT_EQ(E.Progresses, 1);
  EXPECT_EQ(E.LastElapsed, 0);
  EXPECT_FLOAT_EQ(E.FirstRate, 2.0f);
  EXPECT_EQ(E.LastPercent, 100);
}

TEST_F(HTTPTest, AbortAtOnceDeletesThePartialFileBeforeReturning) {
  FaultServer F;
  F.On("/slow", FaultServer::Stall(Pattern(100000), 20000, 5000));
  H->SetURL(F.Url("/slow"));
  H->SetOutputFileName(Dir.File("slow.bin"));
  ASSERT_TRUE(H->Read(false));
  ASSERT_TRUE(PumpUntil([&] { return E.Progresses > 0; }));
  EXPECT_TRUE(std::filesystem::exists(Dir.File("slow.bin")));
  H->Abort(true, true);
  EXPECT_EQ(E.Names, std::vector<std::string>{"Aborted"}) << "before Abort returns";
  EXPECT_FALSE(std::filesystem::exists(Dir.File("slow.bin")));
  EXPECT_FALSE(H->GetThreadBusy());
  EXPECT_FALSE(H->InUse());
  PumpUntil([] { return false; }, 300);
  EXPECT_EQ(E.Names, std::vector<std::string>{"Aborted"}) << "the abandoned worker reports nothing";
  H->Abort(true, true);  // idle: nothing
  EXPECT_EQ(E.Names.size(), 1u);
}

TEST_F(HTTPTest, PauseKeepsThePartialFileAndResumeCompletesIt) {
  FaultServer F;
  const std::string Content = Pattern(300000, 9);
  F.On("/p", FaultServer::Script({FaultServer::Stall(Content, 100000, 1000), FaultServer::File(Content)}));
  H->SetURL(F.Url("/p"));
  H->SetOutputFileName(Dir.File("p.bin"));
  ASSERT_TRUE(H->Read(false));
  ASSERT_TRUE(PumpUntil([&] { return E.LastProgressRead >= 90000; }));
  H->Pause();
  ASSERT_TRUE(PumpUntil([&] { return E.Finished && !H->GetThreadBusy(); }));
  EXPECT_EQ(E.Names, std::vector<std::string>{"Aborted"});
  // The block being read when the pause came is still written: the stop waits for a checkpoint.
  const std::string Partial = zutest::ReadFile(Dir.File("p.bin"));
  EXPECT_GE(Partial.size(), 90000u);
  EXPECT_LT(Partial.size(), Content.size());
  EXPECT_TRUE(Partial == Content.substr(0, Partial.size()));
  TzuFileAttributes A;
  ASSERT_TRUE(GetFileAttr(Dir.File("p.bin"), A));
  EXPECT_TRUE(A.count(atrTemporary));
  E = TEvents();
  E.Attach(*H);
  ASSERT_TRUE(H->Resume());
  ASSERT_TRUE(PumpUntil([&] { return E.Finished && !H->GetThreadBusy(); }));
  EXPECT_EQ(E.Names, std::vector<std::string>{"Done"});
  EXPECT_TRUE(zutest::ReadFile(Dir.File("p.bin")) == Content);
}

TEST_F(HTTPTest, NextTransferStartedFromInsideOnDone) {
  NginxServer N;
  ASSERT_TRUE(N.Ok()) << N.Error();
  N.Put("one.txt", "first");
  N.Put("two.txt", "second");
  std::vector<std::string> Bodies;
  H->OnDone = [&](TObject*, const std::string&, std::int64_t, TStream* S) {
    Bodies.push_back(StreamToString(*S, false));
    if (Bodies.size() == 1) {
      H->SetURL(N.Url("/two.txt"));
      H->ReleaseHTTPStream();
      EXPECT_TRUE(H->Read(false));
    }
  };
  int Interrupted = 0;
  H->OnDoneInterrupted = [&](TObject*) { ++Interrupted; };
  H->SetURL(N.Url("/one.txt"));
  ASSERT_TRUE(H->Read(false));
  ASSERT_TRUE(PumpUntil([&] { return Bodies.size() == 2 && !H->GetThreadBusy(); }));
  EXPECT_EQ(Bodies, (std::vector<std::string>{"first", "second"}));
  EXPECT_EQ(Interrupted, 0);
  EXPECT_FALSE(H->InUse());
}

TEST_F(HTTPTest, PostDataRangesHeadersAndCredentialsFromTheURL) {
  FaultServer F;
  F.On("/form", FaultServer::Reply(200, "ok"));
  F.On("/secret", FaultServer::RequireBasic("urluser", "urlpw", "Members", FaultServer::Reply(200, "in")));
  H->SetURL(F.Url("/form"));
  H->SetPOSTData("a=1&b=2");
  H->AddHeaders()->Add("X-Zu-Test: yes");
  ASSERT_TRUE(RunToEnd());
  EXPECT_EQ(F.Last().Method, "POST");
  EXPECT_EQ(F.Last().Body, "a=1&b=2");
  EXPECT_EQ(F.Last().Header("Content-Type"), "application/x-www-form-urlencoded");
  EXPECT_EQ(F.Last().Header("X-Zu-Test"), "yes");

  E = TEvents();
  E.Attach(*H);
  H->SetRequestMethod(rmGET);
  H->Range()->SetStartRange(10);
  ASSERT_TRUE(RunToEnd());
  EXPECT_EQ(F.Last().Method, "GET") << "rmGET ignores the form data";
  EXPECT_EQ(F.Last().Header("Range"), "bytes=10-");
  H->Range()->SetStartRange(0);
  E = TEvents();
  E.Attach(*H);
  ASSERT_TRUE(H->ReadRange(0, 499, false));
  ASSERT_TRUE(PumpUntil([&] { return E.Finished && !H->GetThreadBusy(); }));
  EXPECT_EQ(F.Last().Header("Range"), "bytes=0-499");

  E = TEvents();
  E.Attach(*H);
  H->SetUsername("wrong");
  H->SetPassword("wrong");
  H->SetURL("http://urluser:urlpw@127.0.0.1:" + std::to_string(F.Port()) + "/secret");
  ASSERT_TRUE(RunToEnd());
  EXPECT_EQ(E.Names, std::vector<std::string>{"Done"});
  EXPECT_EQ(E.Body, "in");
}

TEST_F(HTTPTest, LocalFilesResumeAndRangesConsistently) {
  const std::string Content = Pattern(30000, 11);
  zutest::WriteFile(Dir.File("src.bin"), Content);
  H->SetURL("file://" + Dir.File("src.bin"));
  H->SetOutputFileName(Dir.File("copy.bin"));
  ASSERT_TRUE(RunToEnd());
  EXPECT_EQ(E.Names, std::vector<std::string>{"Done"});
  EXPECT_EQ(E.FileSize, 30000);
  // A partial copy resumes to the whole file.
  zutest::WriteFile(Dir.File("copy.bin"), Content.substr(0, 12000));
  E = TEvents();
  E.Attach(*H);
  ASSERT_TRUE(H->Resume());
  ASSERT_TRUE(PumpUntil([&] { return E.Finished && !H->GetThreadBusy(); }));
  EXPECT_EQ(E.Names, std::vector<std::string>{"Done"});
  EXPECT_EQ(E.FileSize, 30000);
  EXPECT_TRUE(zutest::ReadFile(Dir.File("copy.bin")) == Content);
  // A range of a local file into memory.
  H->SetOutputFileName("");
  H->Range()->SetStartRange(100);
  H->Range()->SetEndRange(199);
  E = TEvents();
  E.Attach(*H);
  ASSERT_TRUE(RunToEnd());
  EXPECT_EQ(E.Body, Content.substr(100, 100));
  // A missing local file is a 404.
  H->SetURL("file://" + Dir.File("missing.bin"));
  E = TEvents();
  E.Attach(*H);
  ASSERT_TRUE(RunToEnd());
  EXPECT_EQ(E.HTTPError, 404);
}

TEST_F(HTTPTest, DestroyingTheComponentWhileItRunsStopsEverything) {
  FaultServer F;
  F.On("/slow", FaultServer::Stall(Pattern(100000), 10000, 3000));
  H->SetURL(F.Url("/slow"));
  ASSERT_TRUE(H->Read(false));
  ASSERT_TRUE(PumpUntil([&] { return E.Progresses > 0; }));
  delete H;
  H = nullptr;
  const auto Seen = E.Names;
  PumpUntil([] { return false; }, 500);
  EXPECT_EQ(E.Names, Seen) << "no handler after destruction";
}

TEST(HTTPReadString, BodyOrEmpty) {
  NginxServer N;
  ASSERT_TRUE(N.Ok()) << N.Error();
  EXPECT_EQ(HTTPReadString(N.Url("/hello.txt"), 5000), "Hello, world!\n");
  EXPECT_EQ(HTTPReadString(N.Url("/nothing-here"), 5000), "");
  EXPECT_EQ(HTTPReadString("", 5000), "");
  EXPECT_NE(N.AccessLog().find("no-cache"), std::string::npos) << "the loader asks caches to fetch afresh";
}

TEST_F(HTTPTest, SoftAbortWhileAReadWaitsIsHonouredAtOnce) {
  FaultServer F;
  F.On("/stall", FaultServer::Stall(Pattern(100000), 5000, 20000));
  H->SetURL(F.Url("/stall"));
  H->SetOutputFileName(Dir.File("stall.bin"));
  ASSERT_TRUE(H->Read(false));
  ASSERT_TRUE(PumpUntil([&] { return E.LastProgressRead >= 4096; }));
  PumpUntil([] { return false; }, 100);  // the worker now waits for data that does not come
  const auto T0 = Clock::now();
  H->Abort(false, false);
  ASSERT_TRUE(PumpUntil([&] { return E.Finished && !H->GetThreadBusy(); }, 5000));
  EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - T0).count(), 1000);
  EXPECT_EQ(E.Names, std::vector<std::string>{"Aborted"});
  EXPECT_EQ(E.LastProgressRead, 4096) << "the block cut short by the stop is not reported";
  // A pause keeps the partial file with every byte that came, the cut block's too.
  ExpectFileStartsWith(Dir.File("stall.bin"), Pattern(100000), 5000);
}

TEST_F(HTTPTest, SoftAbortKeepsEveryByteOfAnUnwatchedDownload) {
  // Without progress events the blocks are read many at a time; a stop while one such read
  // waits must not drop what it holds.
  FaultServer F;
  F.On("/stall", FaultServer::Stall(Pattern(100000), 30000, 20000));
  H->OnProgress = nullptr;
  H->SetURL(F.Url("/stall"));
  H->SetOutputFileName(Dir.File("stall.bin"));
  ASSERT_TRUE(H->Read(false));
  ASSERT_TRUE(PumpUntil([&] { return !F.Requests().empty(); }));
  PumpUntil([] { return false; }, 300);
  H->Abort(false, false);
  ASSERT_TRUE(PumpUntil([&] { return E.Finished && !H->GetThreadBusy(); }, 5000));
  EXPECT_EQ(E.Names, std::vector<std::string>{"Aborted"});
  ExpectFileStartsWith(Dir.File("stall.bin"), Pattern(100000), 30000);
}

TEST_F(HTTPTest, ReceiveTimeoutOnAStalledServerIsALostConnection) {
  FaultServer F;
  F.On("/stall", FaultServer::Stall(Pattern(50000), 10000, 20000));
  H->SetURL(F.Url("/stall"));
  H->Timeouts()->SetReceiveTimeout(300);
  ASSERT_TRUE(RunToEnd(10000));
  EXPECT_EQ(E.Names, (std::vector<std::string>{"ConnLost", "AnyError"}));
  EXPECT_EQ(E.ConnLostSize, 50000);
  EXPECT_EQ(E.ConnLostRead, 10000);
}

TEST_F(HTTPTest, MalformedHeaderLineIsAClearFailure) {
  FaultServer F;
  F.On("/x", FaultServer::Reply(200, "x"));
  H->SetURL(F.Url("/x"));
  H->AddHeaders()->Add("this line has no colon");
  ASSERT_TRUE(RunToEnd());
  EXPECT_EQ(E.Names, (std::vector<std::string>{"HostUnreachable", "AnyError"}));
  EXPECT_EQ(F.RequestCount(), 0u) << "nothing was sent";
}

TEST_F(HTTPTest, RedirectsAreReportedAndFollowed) {
  NginxServer N;
  ASSERT_TRUE(N.Ok()) << N.Error();
  std::vector<std::string> Redirects;
  std::mutex M;
  H->OnRedirected = [&](TObject*, const std::string& To) {
    std::lock_guard<std::mutex> L(M);
    Redirects.push_back(To);
  };
  H->SetURL(N.Url("/redirect/chain"));
  ASSERT_TRUE(RunToEnd());
  EXPECT_EQ(E.Names, std::vector<std::string>{"Done"});
  EXPECT_EQ(E.Body, "Hello, world!\n");
  ASSERT_EQ(Redirects.size(), 2u);
  EXPECT_EQ(Redirects.back(), N.Url("/hello.txt"));
  // Without automatic redirects the 301 is the answer.
  H->SetInternetOptions(H->InternetOptions() | Bit(ioNoAutoRedirect));
  E = TEvents();
  E.Attach(*H);
  H->SetURL(N.Url("/redirect/301"));
  ASSERT_TRUE(RunToEnd());
  EXPECT_EQ(E.HTTPError, 301);
}

TEST_F(HTTPTest, CertificatesAndTheirIgnoreOptions) {
  NginxServer N;
  ASSERT_TRUE(N.Ok()) << N.Error();
  struct TCase {
    int Port;
    TzuInternetOption Ignore;
  };
  const TCase Cases[] = {{N.SelfSignedPort(), ioIgnoreUnknownCertificateAuthority},
                         {N.ExpiredPort(), ioIgnoreCertificateDateInvalid},
                         {N.WrongNamePort(), ioIgnoreCertificateInvalid}};
  // The test authority is trusted for the expired and the wrong-name certificates.
  zutest::ScopedEnv Ca("SSL_CERT_FILE", N.CaFile().c_str());
  for (const auto& C : Cases) {
    for (const TzuInternetOption Option : {ioIgnoreUnknownCertificateAuthority, ioIgnoreCertificateDateInvalid,
                                            ioIgnoreCertificateInvalid}) {
      E = TEvents();
      E.Attach(*H);
      H->SetInternetOptions(Bit(ioKeepConnection) | Bit(Option));
      H->SetURL(N.TlsUrl(C.Port, "/hello.txt"));
      ASSERT_TRUE(RunToEnd());
      if (Option == C.Ignore) {
        EXPECT_EQ(E.Body, "Hello, world!\n") << C.Port << " accepted with its own ignore option";
      } else {
        EXPECT_TRUE(E.Has("HostUnreachable")) << C.Port << " refused with another ignore option " << Option;
        // Which check failed is said.
        const char* Why = C.Ignore == ioIgnoreUnknownCertificateAuthority ? "unknown authority"
                          : C.Ignore == ioIgnoreCertificateDateInvalid   ? "expired"
                                                                         : "another name";
        EXPECT_NE(H->LastErrorReason().find(Why), std::string::npos) << H->LastErrorReason();
      }
    }
  }
  E = TEvents();
  E.Attach(*H);
  H->SetInternetOptions(DefaultInternetOptions);
  H->SetURL(N.TlsUrl(N.SelfSignedPort(), "/hello.txt"));
  ASSERT_TRUE(RunToEnd());
  EXPECT_EQ(E.Names, (std::vector<std::string>{"HostUnreachable", "AnyError"})) << "refused by default";
}

TEST_F(HTTPTest, WaitingReadGivesUpAfterAQuietWaitTimeout) {
  FaultServer F;
  F.On("/stall", FaultServer::Stall(Pattern(20000), 1000, 3000));
  H->SetURL(F.Url("/stall"));
  H->SetWaitTimeout(300);
  int Expired = 0;
  H->OnWaitTimeoutExpired = [&](TObject* Sender, bool& Terminate) {
    EXPECT_EQ(Sender, H);
    EXPECT_TRUE(Terminate) << "true on entry";
    ++Expired;
  };
  const auto T0 = Clock::now();
  EXPECT_FALSE(H->Read(true)) << "stopped by the time-out";
  EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - T0).count(), 2500);
  EXPECT_EQ(Expired, 1);
  PumpUntil([] { return false; }, 300);
  EXPECT_FALSE(E.Has("Done"));
  EXPECT_FALSE(E.Has("ConnLost")) << "no outcome event after the time-out";
  EXPECT_FALSE(H->GetThreadBusy());
  EXPECT_FALSE(H->InUse());

  // Keeping the worker: Read returns, the transfer goes on to its outcome.
  H->OnWaitTimeoutExpired = [&](TObject*, bool& Terminate) {
    ++Expired;
    Terminate = false;
  };
  EXPECT_TRUE(H->Read(true));
  ASSERT_TRUE(PumpUntil([&] { return E.Finished && !H->GetThreadBusy(); }));
  EXPECT_EQ(E.Names, std::vector<std::string>{"Done"});
  EXPECT_EQ(Expired, 2);
}

TEST_F(HTTPTest, ReadFailuresAreLostConnectionsWhateverTheFraming) {
  // Without a length the end of the body can still be told from a failure: a reset, a chunk
  // cut short or a stall is no done download.
  FaultServer F;
  F.On("/reset", [](const zutest::FaultRequest&, zutest::FaultConnection& C) {
    C.Send("HTTP/1.1 200 OK\r\n\r\n" + std::string(5000, 'r'));
    C.Sleep(100);
    C.Reset();
  });
  F.On("/chunk", [](const zutest::FaultRequest&, zutest::FaultConnection& C) {
    C.Send("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n20\r\nabc");
    C.Close();
  });
  F.On("/stall", [](const zutest::FaultRequest&, zutest::FaultConnection& C) {
    C.Send("HTTP/1.1 200 OK\r\n\r\npartial");
    C.Sleep(10000);
  });
  H->Timeouts()->SetReceiveTimeout(400);
  for (const auto& [Path, Read] : std::vector<std::pair<std::string, std::int64_t>>{
           {"/reset", 5000}, {"/chunk", 8}, {"/stall", 7}})
    for (const bool ToFile : {false, true}) {
      SCOPED_TRACE(Path + (ToFile ? " into a file" : " into memory"));
      E = TEvents();
      E.Attach(*H);
      H->SetURL(F.Url(Path));
      const std::string Out = Dir.File("out" + Path.substr(1));
      H->SetOutputFileName(ToFile ? Out : std::string());
      ASSERT_TRUE(RunToEnd());
      EXPECT_EQ(E.Names, (std::vector<std::string>{"ConnLost", "AnyError"}));
      EXPECT_EQ(E.ConnLostSize, 0) << "no length was announced";
      EXPECT_EQ(E.ConnLostRead, Read);
      EXPECT_FALSE(H->LastErrorReason().empty());
      if (ToFile) {
        std::uint32_t A = 0;
        ASSERT_TRUE(os::GetFileAttributes(Out, A));
        EXPECT_TRUE(A & os::FILE_ATTRIBUTE_TEMPORARY) << "kept incomplete";
        EXPECT_EQ(static_cast<std::int64_t>(std::filesystem::file_size(Out)), Read);
      }
    }
}

TEST_F(HTTPTest, AnnouncedLengthReservesBoundedMemory) {
  FaultServer F;
  F.On("/liar", [](const zutest::FaultRequest&, zutest::FaultConnection& C) {
    C.Send("HTTP/1.1 200 OK\r\nContent-Length: 100000000000\r\n\r\n0123456789");
    C.Close();
  });
  std::int64_t Capacity = -1;
  H->OnConnLost = [&](TObject*, const std::string&, std::int64_t Size, std::int64_t Read, TStream* S) {
    E.Names.push_back("ConnLost");
    E.ConnLostSize = Size;
    E.ConnLostRead = Read;
    if (auto* M = dynamic_cast<TMemoryStream*>(S)) Capacity = M->Capacity();
  };
  H->SetURL(F.Url("/liar"));
  ASSERT_TRUE(RunToEnd());
  EXPECT_EQ(E.Names, (std::vector<std::string>{"ConnLost", "AnyError"}));
  EXPECT_EQ(E.ConnLostSize, 100000000000);
  EXPECT_EQ(E.ConnLostRead, 10);
  EXPECT_GE(Capacity, 10);
  EXPECT_LE(Capacity, 16 << 20) << "the server's word reserved more than the bound";
}

TEST_F(HTTPTest, MaxMemoryBodyRefusesLargerBodiesAndCutsErrorBodies) {
  FaultServer F;
  F.On("/long", FaultServer::Reply(200, std::string(5000, 'l')));
  F.On("/close", [](const zutest::FaultRequest&, zutest::FaultConnection& C) {
    C.Send("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + std::string(50000, 'c'));
    C.Close();
  });
  F.On("/missing", FaultServer::Reply(404, std::string(5000, 'm')));
  H->SetMaxMemoryBody(1000);
  for (const char* Path : {"/long", "/close"}) {
    SCOPED_TRACE(Path);
    E = TEvents();
    E.Attach(*H);
    H->SetURL(F.Url(Path));
    ASSERT_TRUE(RunToEnd());
    EXPECT_EQ(E.Names, (std::vector<std::string>{"AnyError", "OutputFileError"}));
    EXPECT_LE(E.LastProgressRead, 1000);
  }
  E = TEvents();
  E.Attach(*H);
  H->SetURL(F.Url("/missing"));
  ASSERT_TRUE(RunToEnd());
  EXPECT_EQ(E.Names, (std::vector<std::string>{"HTTPError", "AnyError"}));
  EXPECT_EQ(E.HTTPError, 404);
  EXPECT_LE(E.Body.size(), 1000u);
  // Into a file there is no such bound.
  E = TEvents();
  E.Attach(*H);
  H->SetURL(F.Url("/long"));
  H->SetOutputFileName(Dir.File("long.bin"));
  ASSERT_TRUE(RunToEnd());
  EXPECT_EQ(E.Names, std::vector<std::string>{"Done"});
}

TEST_F(HTTPTest, WorkOfflineConcernsOnlyItsOwnComponent) {
  FaultServer F;
  F.On("/x", FaultServer::Reply(200, "online"));
  auto* Other = new TzuHTTP(&Root);
  TEvents OtherEvents;
  OtherEvents.Attach(*Other);
  H->SetWorkOffline(true);
  H->SetURL(F.Url("/x"));
  ASSERT_TRUE(RunToEnd());
  EXPECT_EQ(E.Names, (std::vector<std::string>{"HostUnreachable", "AnyError"}));
  EXPECT_EQ(H->LastErrorReason(), "working offline");
  EXPECT_FALSE(H->IsGlobalOffline());
  Other->SetURL(F.Url("/x"));
  ASSERT_TRUE(Other->Read(false));
  ASSERT_TRUE(PumpUntil([&] { return OtherEvents.Finished && !Other->GetThreadBusy(); }));
  EXPECT_EQ(OtherEvents.Names, std::vector<std::string>{"Done"});
  EXPECT_EQ(OtherEvents.Body, "online");
  E = TEvents();
  E.Attach(*H);
  H->SetWorkOffline(false);
  ASSERT_TRUE(RunToEnd());
  EXPECT_EQ(E.Names, std::vector<std::string>{"Done"});
}

TEST_F(HTTPTest, EventsOnTheWorkerNameTheComponentAsSender) {
  NginxServer N;
  ASSERT_TRUE(N.Ok()) << N.Error();
  std::mutex Lock;
  std::set<TObject*> Senders;
  int Calls = 0;
  auto Note = [&](TObject* S) {
    std::lock_guard<std::mutex> L(Lock);
    Senders.insert(S);
    ++Calls;
  };
  H->OnBeforeSendRequest = [&](TObject* S, void*) { Note(S); };
  H->OnStatusChanged = [&](TObject* S, unsigned, const std::string&) { Note(S); };
  H->OnRedirected = [&](TObject* S, const std::string&) { Note(S); };
  H->SetURL(N.Url("/redirect/302"));
  ASSERT_TRUE(RunToEnd());
  EXPECT_EQ(E.Body, "Hello, world!\n");
  std::lock_guard<std::mutex> L(Lock);
  EXPECT_GT(Calls, 3);
  EXPECT_EQ(Senders, std::set<TObject*>{H});
}

TEST_F(HTTPTest, QueryHoldingAUrlIsAQuery) {
  FaultServer F;
  F.On("/a.txt", FaultServer::Reply(200, "a"));
  H->SetURL(F.Url("/a.txt?x=http://y/z&w=1"));
  ASSERT_TRUE(RunToEnd());
  EXPECT_EQ(E.Names, std::vector<std::string>{"Done"});
  EXPECT_EQ(F.Last().Path(), "/a.txt");
  EXPECT_NE(F.Last().Target.find("x=http"), std::string::npos) << F.Last().Target;
}

TEST_F(HTTPTest, HashOutputCoversTheWholeFileAlsoWhenResumedOrAlreadyComplete) {
  FaultServer F;
  const std::string Content = Pattern(300000, 9);
  const std::string Want = os::Sha256Hex(Content);
  F.On("/f", FaultServer::Script({FaultServer::CutAfter(Content, 120000), FaultServer::File(Content)}));
  F.On("/m", FaultServer::Reply(200, Content));
  H->SetHashOutput(true);
  std::string AtDone;
  auto Grab = [&] {
    const auto Done = H->OnDone;
    H->OnDone = [&, Done](TObject* S, const std::string& CT, std::int64_t Size, TStream* St) {
      AtDone = H->OutputSha256();
      Done(S, CT, Size, St);
    };
  };
  // Into memory.
  Grab();
  H->SetURL(F.Url("/m"));
  ASSERT_TRUE(RunToEnd());
  EXPECT_EQ(AtDone, Want);
  // Into a file: cut, then resumed; the bytes of the first run count.
  E = TEvents();
  E.Attach(*H);
  Grab();
  H->SetURL(F.Url("/f"));
  H->SetOutputFileName(Dir.File("f.bin"));
  ASSERT_TRUE(RunToEnd());
  ASSERT_TRUE(E.Has("ConnLost"));
  EXPECT_EQ(H->OutputSha256(), "") << "no hash of an incomplete file";
  E = TEvents();
  E.Attach(*H);
  Grab();
  ASSERT_TRUE(H->Resume());
  ASSERT_TRUE(PumpUntil([&] { return E.Finished && !H->GetThreadBusy(); }));
  EXPECT_EQ(E.Names, std::vector<std::string>{"Done"});
  EXPECT_EQ(AtDone, Want);
  // A file that already holds the whole entity (416).
  E = TEvents();
  E.Attach(*H);
  Grab();
  AtDone.clear();
  ASSERT_TRUE(H->ReadRange(300000, 0, false));
  ASSERT_TRUE(PumpUntil([&] { return E.Finished && !H->GetThreadBusy(); }));
  EXPECT_EQ(E.Names, std::vector<std::string>{"Done"});
  EXPECT_EQ(AtDone, Want);
}

TEST_F(HTTPTest, A416WithoutTheWholeEntityAtHandIsDownloadedAgainFromZero) {
  // Into memory, or into a file that is not there: nothing holds the entity, so the "range
  // not satisfiable" is never taken as a completed download.
  FaultServer F;
  for (const char* Path : {"/memory", "/file"})
    F.On(Path, FaultServer::Script({FaultServer::Reply(416, "", {"Content-Range: bytes */10"}),
                                    FaultServer::Reply(200, "abcdefghij")}));
  for (const bool ToFile : {false, true}) {
    SCOPED_TRACE(ToFile ? "missing file" : "memory");
    E = TEvents();
    E.Attach(*H);
    H->SetURL(F.Url(ToFile ? "/file" : "/memory"));
    H->SetOutputFileName(ToFile ? Dir.File("missing.bin") : std::string());
    const std::size_t Before = F.RequestCount();
    ASSERT_TRUE(H->ReadRange(10, 0, false));
    ASSERT_TRUE(PumpUntil([&] { return E.Finished && !H->GetThreadBusy(); }));
    EXPECT_EQ(E.Names, std::vector<std::string>{"Done"});
    EXPECT_EQ(E.FileSize, 10);
    if (ToFile)
      EXPECT_EQ(zutest::ReadFile(Dir.File("missing.bin")), "abcdefghij");
    else
      EXPECT_EQ(E.Body, "abcdefghij");
    EXPECT_EQ(F.RequestCount() - Before, 2u);
    EXPECT_FALSE(F.Last().Has("Range")) << "the second request asks for the whole entity";
  }
}
