#include "transport/socket_component.h"

#include <gtest/gtest.h>
#include <netdb.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "../support/loopback_peer.h"
#include "../support/qt_app.h"
#include "common/event_wait.h"
#include "transport/socket_errors.h"
#include "transport/tcp_port.h"

namespace velmar {
namespace {

using test::Listener;

// A socket whose events are written down in the order they come.
struct Recorder {
  TSockets sock;
  std::vector<std::string> events;
  std::string received;
  std::vector<int> errorSockets;

  explicit Recorder(bool withErrorHandler = true) {
    test::qtApp();
    sock.OnSessionConnected = [this](TSockets&, int s) {
      EXPECT_EQ(s, sock.SocketNumber());
      EXPECT_TRUE(sock.Connected());
      events.push_back("connected");
    };
    sock.OnDataNeeded = [this](TSockets&, int) { events.push_back("needed"); };
    sock.OnDataAvailable = [this](TSockets&, int, std::string_view bytes) {
      if (events.empty() || events.back() != "data") events.push_back("data");
      received.append(bytes);
    };
    sock.OnSessionClosed = [this](TSockets&, int) { events.push_back("closed"); };
    if (withErrorHandler)
      sock.OnErrorOccurred = [this](TSockets&, int s, int code, const std::string& msg) {
        events.push_back("error " + std::to_string(code) + " " + msg);
        errorSockets.push_back(s);
      };
  }

  void connect(const std::string& host, const std::string& port) {
    sock.setIPAddr(host);
    sock.setPort(port);
    sock.SConnect();
  }
  bool waitFor(const std::string& event, int timeoutMs = 5000) {
    return waitUntil(
        [&] {
          for (const auto& e : events)
            if (e.rfind(event, 0) == 0) return true;
          return false;
        },
        timeoutMs);
  }
};

TEST(SocketErrors, OneTableForErrnoResolverAndTexts) {
  struct Case {
    int errnoValue;  // 0: not an errno case
    int eai;         // 0: not a resolver case
    int code;
    const char* text;
    bool closes;
  } cases[] = {
      {EAGAIN, 0, 10035, "Operação irá bloquear", false},
      {EINTR, 0, 10004, "Chamada ao sistema interrompida", false},
      {EBADF, 0, 10009, "Número de socket incorreto", true},
      {EINVAL, 0, 10022, "Argumento inválido", false},
      {EINPROGRESS, 0, 10036, "Operação agora em progresso", false},
      {ENOTSOCK, 0, 10038, "Operação de Socket em não-socket", true},
      {ENETDOWN, 0, 10050, "Rede está inativa", true},
      {ENETUNREACH, 0, 10051, "Rede está inacessível", false},
      {ECONNABORTED, 0, 10053, "Conexão abortada pelo remoto", true},
      {ECONNRESET, 0, 10054, "Conexão desfeita pela outra ponta da comunicação", true},
      {EPIPE, 0, 10054, "Conexão desfeita pela outra ponta da comunicação", true},
      {ENOTCONN, 0, 10057, "Socket não está conectado", true},
      {ETIMEDOUT, 0, 10060, "Desconexão por longa inatividade", true},
      {ECONNREFUSED, 0, 10061, "Conexão recusada", false},
      {EHOSTUNREACH, 0, 10065, "Não há rota para o computador servidor", false},
      {EMFILE, 0, 10024, "Muitos arquivos aberto", false},
      {0, EAI_NONAME, 11001, "Servidor não encontrado", false},
      {0, EAI_AGAIN, 11002, "Non-authoritative host não encontrado", false},
      {0, EAI_FAIL, 11003, "Erro não recuperável", false},
      {0, EAI_NODATA, 11004, "Não há dados", false},
      {0, EAI_MEMORY, 10055, "Não há espaço disponível para buffer", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    if (c.errnoValue) {
      EXPECT_EQ(socketErrorFromErrno(c.errnoValue), c.code);
    } else {
      EXPECT_EQ(socketErrorFromResolver(c.eai, 0), c.code);
    }
    EXPECT_EQ(socketErrorText(c.code), c.text);
    EXPECT_EQ(socketErrorClosesConnection(c.code), c.closes);
  }
  EXPECT_EQ(socketErrorFromResolver(EAI_SYSTEM, ECONNREFUSED), 10061);
  EXPECT_EQ(socketErrorFromErrno(EDEADLK), 20000 + EDEADLK);
  EXPECT_EQ(socketErrorText(20000 + EDEADLK), "Erro desconhecido");
  EXPECT_EQ(socketErrorText(0), "Erro desconhecido");
  EXPECT_EQ(socketErrorText(10093), "WinSock não inicializada");
}

TEST(TSocketsConnect, EmptyPortOrAddressIsReportedThenRaised) {
  Recorder r;
  r.sock.setIPAddr("127.0.0.1");
  try {
    r.sock.SConnect();
    FAIL() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "ERRO: porta TCP não especificada");
  }
  r.sock.setIPAddr("");
  r.sock.setPort("50000");
  try {
    r.sock.SConnect();
    FAIL() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "ERRO: Servidor/Endereço IP não informado");
  }
  EXPECT_EQ(r.events, (std::vector<std::string>{"error 10022 Argumento inválido",
                                                "error 10039 Endereço destinatário requerido"}));
  EXPECT_EQ(r.errorSockets, (std::vector<int>{-1, -1}));

  // Without an error handler the report itself is raised.
  Recorder bare(false);
  bare.sock.setIPAddr("127.0.0.1");
  try {
    bare.sock.SConnect();
    FAIL() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "ERRO: Erro 10022 na função SConnect\r\nArgumento inválido");
  }
}

TEST(TSocketsConnect, PortTextIsServiceNameOrNumber) {
  EXPECT_EQ(tcpPortFromText("http"), 80);
  EXPECT_EQ(tcpPortFromText("50000"), 50000);
  EXPECT_EQ(tcpPortFromText("65535"), 65535);
  for (const char* bad : {"", "nonsense", "70000", "12x", "-1"}) EXPECT_EQ(tcpPortFromText(bad), 0) << bad;
}

// Connect, data, orderly close: the events in order, by address and by name.
TEST(TSocketsSession, EventsComeInOrder) {
  for (const char* host : {"127.0.0.1", "localhost"}) {
    SCOPED_TRACE(host);
    Listener listener;
    Recorder r;
    r.sock.setMaximumReceiveLength(16384);
    r.connect(host, listener.portText());
    ASSERT_TRUE(r.waitFor("needed"));
    EXPECT_EQ(r.events, (std::vector<std::string>{"connected", "needed"}));
    const int fd = r.sock.SocketNumber();
    EXPECT_EQ(r.sock.GetPeerIPAddr(fd), "127.0.0.1");
    EXPECT_EQ(r.sock.GetPeerPort(fd), listener.portText());
    EXPECT_EQ(r.sock.GetIPAddr(fd), "127.0.0.1");
    EXPECT_NE(r.sock.GetPort(fd), "");

    const int peer = listener.accept();
    ASSERT_GE(peer, 0);
    int n = 5;
    EXPECT_EQ(r.sock.SSend(fd, "hello", n), 5);
    EXPECT_EQ(n, 5);
    char echo[5];
    ASSERT_EQ(::recv(peer, echo, 5, MSG_WAITALL), 5);
    test::writeAll(peer, echo, 5);
    ::close(peer);
    ASSERT_TRUE(r.waitFor("closed"));
    EXPECT_EQ(r.received, "hello");
    EXPECT_EQ(r.events, (std::vector<std::string>{"connected", "needed", "data", "closed"}));
    EXPECT_FALSE(r.sock.Connected());
    r.sock.SClose();
    EXPECT_EQ(r.sock.SocketNumber(), -1);
  }
}

TEST(TSocketsConnect, RefusedConnectionIsOneErrorAndNoConnect) {
  Recorder r;
  r.connect("127.0.0.1", std::to_string(test::closedPort()));
  const int fd = r.sock.SocketNumber();
  ASSERT_TRUE(r.waitFor("error"));
  waitUntil([] { return false; }, 100);  // nothing else may follow
  EXPECT_EQ(r.events, (std::vector<std::string>{"error 10061 Conexão recusada"}));
  EXPECT_EQ(r.errorSockets, (std::vector<int>{fd}));
  EXPECT_FALSE(r.sock.Connected());

  // Without a handler the report is raised inside the event loop and goes
  // to the exception handler, naming the notification.
  std::string caught;
  TSockets::SetEventExceptionHandler([&](std::exception_ptr e) {
    try {
      std::rethrow_exception(e);
    } catch (const std::exception& x) {
      caught = x.what();
    }
  });
  Recorder bare(false);
  bare.connect("127.0.0.1", std::to_string(test::closedPort()));
  EXPECT_TRUE(waitUntil([&] { return !caught.empty(); }, 5000));
  TSockets::SetEventExceptionHandler({});
  EXPECT_EQ(caught, "ERRO: Erro 10061 na função FD_CONNECT\r\nConexão recusada");
}

TEST(TSocketsConnect, UnresolvableNameIsReportedWithoutSocket) {
  Recorder r;
  r.connect("nonexistent.invalid", "50000");  // resolves in the background: no exception
  EXPECT_EQ(r.sock.SocketNumber(), -1);
  ASSERT_TRUE(r.waitFor("error", 30000));
  EXPECT_EQ(r.events, (std::vector<std::string>{"error 11001 Servidor não encontrado"}));
  EXPECT_EQ(r.errorSockets, (std::vector<int>{-1}));
}

TEST(TSocketsConnect, TimesOutWhenThePeerNeverAnswers) {
  // A listener whose backlog is full drops new handshakes.
  Listener listener(0);
  const int filler = test::connectBlocking(listener.port());
  Recorder r;
  r.sock.setTimeout(1);
  const auto start = std::chrono::steady_clock::now();
  r.connect("127.0.0.1", listener.portText());
  ASSERT_TRUE(r.waitFor("error", 10000));
  const auto elapsed = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(r.events, (std::vector<std::string>{"error 10060 Desconexão por longa inatividade"}));
  EXPECT_GE(elapsed, std::chrono::milliseconds(900));
  EXPECT_FALSE(r.sock.Connected());
  ::close(filler);
}

TEST(TSocketsSession, PeerResetIsAnErrorNotAClose) {
  Listener listener;
  Recorder r;
  r.connect("127.0.0.1", listener.portText());
  ASSERT_TRUE(r.waitFor("connected"));
  const int peer = listener.accept();
  const linger reset{1, 0};
  setsockopt(peer, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
  ::close(peer);
  ASSERT_TRUE(r.waitFor("error"));
  waitUntil([] { return false; }, 100);
  EXPECT_EQ(r.events, (std::vector<std::string>{
                          "connected", "needed",
                          "error 10054 Conexão desfeita pela outra ponta da comunicação"}));
  EXPECT_TRUE(r.sock.Connected());  // until the owner closes it
  r.sock.SClose();
  EXPECT_FALSE(r.sock.Connected());
}

TEST(TSocketsSession, PausedReadingHoldsDataAndCloseUntilResumed) {
  Listener listener;
  Recorder r;
  r.sock.OnDataAvailable = [&](TSockets& s, int, std::string_view bytes) {
    r.received.append(bytes);
    if (r.received.size() >= 3) s.PauseReading();  // "too many bytes waiting"
  };
  r.sock.setMaximumReceiveLength(3);
  r.connect("127.0.0.1", listener.portText());
  ASSERT_TRUE(r.waitFor("needed"));
  const int peer = listener.accept();
  test::writeAll(peer, "abcdefgh", 8);
  ::close(peer);
  EXPECT_FALSE(waitUntil([&] { return r.received.size() > 3; }, 200));
  EXPECT_EQ(r.received, "abc");
  EXPECT_TRUE(r.sock.ReadingPaused());
  EXPECT_TRUE(r.sock.ThereIsNewData());
  EXPECT_TRUE(r.sock.Connected());

  r.sock.OnDataAvailable = [&](TSockets&, int, std::string_view bytes) { r.received.append(bytes); };
  r.sock.ResumeReading();
  ASSERT_TRUE(r.waitFor("closed"));
  EXPECT_EQ(r.received, "abcdefgh");
}

std::string randomBytes(std::size_t size, unsigned seed) {
  std::mt19937 gen(seed);
  std::string s(size, '\0');
  for (auto& c : s) c = static_cast<char>(gen());
  return s;
}

// Both directions at once, driven by events on the main thread: sends stop
// when the socket is full and go on at OnDataNeeded.
TEST(TSocketsTransfer, LargeStreamsBothWaysWithPartialSends) {
  const std::string up = randomBytes(8 << 20, 1);
  const std::string down = randomBytes(8 << 20, 2);
  Listener listener;
  Recorder r;
  r.sock.setMaximumReceiveLength(16384);
  std::size_t sent = 0;
  int fullSocket = 0;
  auto pump = [&](TSockets& s, int socket) {
    while (sent < up.size()) {
      int n = static_cast<int>(std::min<std::size_t>(up.size() - sent, 65536));
      const int got = s.SSend(socket, up.data() + sent, n);
      ASSERT_GE(got, 0);
      if (got == 0) {
        ++fullSocket;
        return;  // OnDataNeeded comes back when it drains
      }
      sent += static_cast<std::size_t>(got);
    }
  };
  r.sock.OnDataNeeded = pump;
  r.connect("127.0.0.1", listener.portText());
  const int peer = listener.accept();
  ASSERT_GE(peer, 0);
  std::string peerGot;
  std::thread reader([&] {
    std::string all;
    while (all.size() < up.size()) {
      char buffer[4096];  // slower than the sender, so its buffer fills
      const ssize_t n = ::recv(peer, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      all.append(buffer, static_cast<std::size_t>(n));
    }
    peerGot = std::move(all);
  });
  std::thread writer([&] { test::writeAll(peer, down.data(), down.size()); });
  EXPECT_TRUE(waitUntil([&] { return sent == up.size() && r.received.size() >= down.size(); }, 60000));
  reader.join();
  writer.join();
  ::close(peer);
  EXPECT_GT(fullSocket, 0);
  EXPECT_TRUE(peerGot == up);
  EXPECT_TRUE(r.received == down);
}

// A sender thread writes with SSend and WaitWritable while the main thread
// runs the loop.
TEST(TSocketsThreads, SenderThreadStreamsWithWaitWritable) {
  const std::string up = randomBytes(8 << 20, 3);
  Listener listener;
  Recorder r;
  r.connect("127.0.0.1", listener.portText());
  ASSERT_TRUE(r.waitFor("connected"));
  const int peer = listener.accept();
  std::string peerGot;
  std::thread reader([&] { peerGot = test::readExactly(peer, up.size()); });
  const int socket = r.sock.SocketNumber();
  std::atomic<bool> done{false};
  std::thread sender([&] {
    std::size_t sent = 0;
    while (sent < up.size()) {
      int n = static_cast<int>(std::min<std::size_t>(up.size() - sent, 16392));
      const int got = r.sock.SSend(socket, up.data() + sent, n);
      if (got < 0) break;
      if (got == 0 && !r.sock.WaitWritable(socket, 5000)) break;
      sent += static_cast<std::size_t>(got);
    }
    done = true;
    wakeWaits();
  });
  EXPECT_TRUE(waitUntil([&] { return done.load(); }, 60000));
  sender.join();
  reader.join();
  ::close(peer);
  EXPECT_TRUE(peerGot == up);
}

TEST(TSocketsThreads, CloseWakesASenderWaitingOnAFullSocket) {
  Listener listener;
  Recorder r;
  r.connect("127.0.0.1", listener.portText());
  ASSERT_TRUE(r.waitFor("connected"));
  const int peer = listener.accept();  // never reads
  const int socket = r.sock.SocketNumber();
  const std::string block(65536, 'x');
  int full = 0;
  for (int i = 0; i < 10000 && full == 0; ++i) {
    int n = static_cast<int>(block.size());
    ASSERT_GE(r.sock.SSend(socket, block.data(), n), 0);
    full = n == 0;
  }
  ASSERT_TRUE(full);  // a full socket takes nothing and reports nothing
  EXPECT_EQ(r.events, (std::vector<std::string>{"connected", "needed"}));

  std::atomic<int> result{-1};
  std::thread waiter([&] {
    result = r.sock.WaitWritable(socket, 30000) ? 1 : 0;
    wakeWaits();
  });
  waitUntil([] { return false; }, 50);
  r.sock.SClose();
  EXPECT_TRUE(waitUntil([&] { return result.load() != -1; }, 10000));
  waiter.join();
  EXPECT_EQ(result.load(), 0);
  int n = 1;
  EXPECT_EQ(r.sock.SSend(-1, "x", n), 0);
  char byte;
  EXPECT_EQ(r.sock.SReceive(-1, &byte, 1), -1);
  ::close(peer);
}

// A close racing sends on a sender thread: no send may reach the descriptor
// number after it is given back (here taken at once by a new socket pair).
TEST(TSocketsThreads, CloseRacingSendsNeverWritesToAReusedDescriptor) {
  Listener listener(64);
  for (int round = 0; round < 100; ++round) {
    Recorder r;
    r.connect("127.0.0.1", listener.portText());
    ASSERT_TRUE(r.waitFor("connected"));
    const int peer = listener.accept();
    const int socket = r.sock.SocketNumber();
    std::atomic<bool> stop{false};
    std::atomic<long> attempts{0};
    std::thread sender([&] {
      while (!stop) {
        int n = 8;
        r.sock.SSend(socket, "racing!!", n);
        ++attempts;
      }
    });
    while (attempts < 20) std::this_thread::yield();
    r.sock.SClose();
    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, pair), 0);
    const long before = attempts;
    while (attempts < before + 20) std::this_thread::yield();
    stop = true;
    sender.join();
    char buffer[16];
    EXPECT_LT(::recv(pair[0], buffer, sizeof buffer, 0), 0);
    EXPECT_LT(::recv(pair[1], buffer, sizeof buffer, 0), 0);
    ::close(pair[0]);
    ::close(pair[1]);
    ::close(peer);
  }
}

// A linked component gets the socket's events; the socket's own data
// handler never sees the bytes.
TEST(TSocketsLinked, EventsGoToTheLinkedComponent) {
  struct Link : TSocketsLink {
    TSockets* linkedBack = nullptr;
    std::vector<std::string> events;
    std::string bytes;
    void SocketsDataAvailable(TSockets&, int, std::string_view b) override {
      events.push_back("data");
      bytes.append(b);
    }
    void SocketsDataNeeded(TSockets&, int) override { events.push_back("needed"); }
    void SocketsSessionConnected(TSockets&, int) override { events.push_back("connected"); }
    void SocketsSessionClosed(TSockets&, int) override { events.push_back("closed"); }
    void SocketsErrorOccurred(TSockets&, int, int code, const std::string&) override {
      events.push_back("error " + std::to_string(code));
    }
    void setCompSockets(TSockets* s) override { linkedBack = s; }
  } link;
  Listener listener;
  Recorder r;
  r.sock.setCompORVHTTP(&link);
  EXPECT_EQ(link.linkedBack, &r.sock);
  r.connect("127.0.0.1", listener.portText());
  const int peer = listener.accept();
  test::writeAll(peer, "HTTP", 4);
  ::close(peer);
  ASSERT_TRUE(waitUntil([&] { return !link.events.empty() && link.events.back() == "closed"; }, 5000));
  EXPECT_EQ(link.events, (std::vector<std::string>{"connected", "needed", "data", "closed"}));
  EXPECT_EQ(link.bytes, "HTTP");
  EXPECT_TRUE(r.events.empty());
  EXPECT_TRUE(r.received.empty());

  r.sock.setCompORVHTTP(nullptr);
  r.connect("127.0.0.1", std::to_string(test::closedPort()));
  ASSERT_TRUE(r.waitFor("error"));
  EXPECT_EQ(link.events.size(), 4u);
}

}  // namespace
}  // namespace velmar
