/*
 * Runs a real broker and its command-line clients as child processes for tests. Configure writes
 * the configuration into the given directory, with certificates or a password file where asked,
 * and then calls Start, which waits until the port accepts a connection. The port and the files
 * stay the same across Stop and Start, so a broker comes back with the same address and stored
 * sessions. A Subscription lets mosquitto_sub write to a file, and its readers parse that file
 * afresh on each call. Setup failures end up as text in problem_ instead of being thrown.
 */
#include "support_fixture/Mosquitto.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "support_fixture/Processes.h"

namespace testing_support {

namespace {

using Clock = std::chrono::steady_clock;

// Tells whether something listens on the port by making a real TCP connection and dropping it at
// once.
bool Accepts(int port) {
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok = connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    close(s);
    return ok;
}

// Runs a command to its end, without a time limit, and returns its exit status; -1 stands for a
// command that did not start or was ended by a signal.
int RunWait(const std::vector<std::string>& args, const std::string& out,
            const std::string& err = "/dev/null") {
    const pid_t pid = Spawn(args, SpawnOptions().Out(out).Err(err));
    if (pid < 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Gives an empty string for a file that cannot be opened, so a caller may poll for a file before
// it exists.
std::string ReadAll(const std::filesystem::path& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace

Mosquitto::Mosquitto(const std::filesystem::path& dir, const std::string& user, const std::string& password)
    : dir_(dir) {
    Configure(user, password, false);
}

Mosquitto::Mosquitto(const std::filesystem::path& dir, Tls) : dir_(dir) { Configure("", "", true); }

// Each early return leaves a reason in problem_ and no broker running, so pid_ stays -1 and the
// destructor has nothing to stop.
void Mosquitto::Configure(const std::string& user, const std::string& password, bool tls) {
    if (!Have("mosquitto") || !Have("mosquitto_sub") || !Have("mosquitto_pub")) {
        problem_ = "mosquitto or mosquitto-clients is not installed (scripts/install-deps)";
        return;
    }
    port_ = FreePort();
    std::ofstream conf(dir_ / "mosquitto.conf");
    conf << "listener " << port_ << " 127.0.0.1\n";
    if (tls) {
        if (!Have("openssl")) {
            problem_ = "openssl is not installed";
            return;
        }
        const std::string d = dir_.string() + "/";
        // The unnamed stream is closed at the end of this statement, so the text is on disk before
        // openssl reads it as the extension file.
        std::ofstream(d + "san.cnf") << "subjectAltName=DNS:localhost,IP:127.0.0.1\n";
        const std::string log = d + "openssl.log";
        // Makes a self-signed CA, then a server key with a signing request, then the server
        // certificate signed by that CA. Each step needs the files of the one before, and && ends
        // the chain at the first failure. The subject names of san.cnf enter in the last step, so
        // clients can check the server under either name.
        const bool made =
            RunWait({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", d + "ca.key",
                     "-out", d + "ca.pem", "-days", "2", "-subj", "/CN=mok test CA"},
                    log, log) == 0 &&
            RunWait({"openssl", "req", "-newkey", "rsa:2048", "-nodes", "-keyout", d + "server.key", "-out",
                     d + "server.csr", "-subj", "/CN=localhost"},
                    log, log) == 0 &&
            RunWait({"openssl", "x509", "-req", "-in", d + "server.csr", "-CA", d + "ca.pem", "-CAkey",
                     d + "ca.key", "-CAcreateserial", "-out", d + "server.pem", "-days", "2", "-extfile",
                     d + "san.cnf"},
                    log, log) == 0;
        if (!made) {
            problem_ = "openssl could not make the test certificates: " + ReadAll(log);
            return;
        }
        conf << "cafile " << d << "ca.pem\ncertfile " << d << "server.pem\nkeyfile " << d << "server.key\n";
    }
    // Run as the test's own user (as root it would change to "mosquitto",
    // who cannot read the test's folder).
    if (const passwd* pw = getpwuid(getuid())) conf << "user " << pw->pw_name << "\n";
    // Persistence keeps sessions and retained messages in dir_, so that they are there again when
    // Start follows Stop. The raised queue limit lets many messages wait for a subscriber that is
    // away.
    conf << "persistence true\npersistence_location " << dir_.string() << "/\n";
    conf << "log_dest file " << (dir_ / "mosquitto.log").string() << "\n";
    conf << "max_queued_messages 100000\n";
    if (user.empty()) {
        conf << "allow_anonymous true\n";
    } else {
        const std::string file = (dir_ / "passwords").string();
        if (RunWait({"mosquitto_passwd", "-b", "-c", file, user, password}, (dir_ / "passwd.log").string()) !=
            0) {
            problem_ = "mosquitto_passwd failed";
            return;
        }
        chmod(file.c_str(), 0600);
        conf << "allow_anonymous false\npassword_file " << file << "\n";
    }
    // The stream is buffered, so it must be closed before Start or the broker could read an
    // incomplete configuration.
    conf.close();
    if (!Start()) problem_ = "mosquitto did not start: " + ReadAll(dir_ / "mosquitto.log");
}

Mosquitto::~Mosquitto() { Stop(); }

// The login goes into the URL as given, without percent-encoding, so the caller has to encode
// characters that are reserved there.
std::string Mosquitto::Url(const std::string& topic, const std::string& login) const {
    return "mqtt://" + (login.empty() ? "" : login + "@") + "127.0.0.1:" + std::to_string(port_) + "/" +
           topic;
}

// Allows 3 seconds for an orderly end before SIGKILL. StopPid sets pid_ to -1, which makes a
// second Stop harmless and lets Start launch a new process.
void Mosquitto::Stop() { StopPid(pid_, 3); }

bool Mosquitto::Start() {
    if (pid_ > 0) return true;
    const std::string log = (dir_ / "mosquitto.out").string();
    pid_ = Spawn({"mosquitto", "-c", (dir_ / "mosquitto.conf").string()}, SpawnOptions().Out(log).Err(log));
    if (pid_ < 0) return false;
    const auto until = Clock::now() + std::chrono::seconds(10);
    while (Clock::now() < until) {
        if (Accepts(port_)) return true;
        // Notices a broker that ended early, for instance over a bad configuration, without
        // waiting out the 10 seconds. This call also reaps the child, so pid_ must be cleared or a
        // later Stop would signal a PID that no longer belongs to it.
        if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
            pid_ = -1;
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // On a timeout pid_ stays set, so the destructor still stops the process.
    return false;
}

Subscription::Subscription(const Mosquitto& broker, const std::string& filter,
                           const std::filesystem::path& out)
    : out_(out) {
    static int serial = 0;
    // The broker tells sessions apart by client id, so the process id and a running number keep
    // subscriptions from taking over each other's session.
    const std::string id = "mok-test-sub-" + std::to_string(getpid()) + "-" + std::to_string(++serial);
    // The fixed id (-i) together with -c makes the session persistent, and -q 1 lets the broker
    // queue messages for it. The second -t adds a private probe topic, and -v prints the topic
    // before the payload, which the readiness check and Lines rely on.
    pid_ = Spawn({"mosquitto_sub", "-h", "127.0.0.1", "-p", std::to_string(broker.Port()), "-t", filter, "-t",
                  "probe/" + id, "-v", "-q", "1", "-c", "-i", id},
                 SpawnOptions().Out(out.string()).Err(out.string() + ".err"));
    // Subscribed once a probe comes back through it.
    const auto until = Clock::now() + std::chrono::seconds(10);
    // The probe is published again on each pass, because one sent before the subscription took
    // effect would be lost.
    while (pid_ > 0 && Clock::now() < until && !ready_) {
        PublishOne(broker, "probe/" + id, "probe");
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ready_ = ReadAll(out_).find("probe/" + id + " probe") != std::string::npos;
    }
}

Subscription::~Subscription() { StopPid(pid_, 3); }

// Drops every topic under "probe/", not just this object's own, since a broad filter such as "#"
// also receives the probes of other subscriptions.
std::vector<std::string> Subscription::Lines() const {
    std::vector<std::string> lines;
    std::istringstream in(ReadAll(out_));
    for (std::string line; std::getline(in, line);)
        if (line.rfind("probe/", 0) != 0) lines.push_back(line);
    return lines;
}

// Counts all matching lines since the subscription began, not just new ones, because the file is
// read from its start on each pass. After the time limit it returns what there is, so the caller
// must check the size. An empty `containing` matches every line.
std::vector<std::string> Subscription::WaitFor(std::size_t count, const std::string& containing,
                                               double seconds) const {
    const auto until = Clock::now() + std::chrono::duration<double>(seconds);
    while (true) {
        std::vector<std::string> matching;
        for (auto& line : Lines())
            if (line.find(containing) != std::string::npos) matching.push_back(line);
        if (matching.size() >= count || Clock::now() > until) return matching;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// With -q 1 mosquitto_pub waits for the broker's acknowledgement, so a true result means that the
// broker took the message.
bool PublishOne(const Mosquitto& broker, const std::string& topic, const std::string& payload, bool retain) {
    std::vector<std::string> args = {
        "mosquitto_pub", "-h", "127.0.0.1", "-p", std::to_string(broker.Port()), "-t", topic, "-m",
        payload,         "-q", "1"};
    if (retain) args.push_back("-r");
    return RunWait(args, "/dev/null") == 0;
}

// Lets mosquitto_sub write one message to a temporary file. -W takes whole seconds, so the limit
// is rounded: 2.6 becomes 3. The exit status is not used, as a timeout just leaves the file empty.
// Newlines at the end of the payload itself are stripped along with the one the client adds.
std::string Retained(const Mosquitto& broker, const std::string& topic, double seconds) {
    char name[] = "/tmp/mok-retained-XXXXXX";
    const int fd = mkstemp(name);
    if (fd < 0) return {};
    close(fd);
    RunWait({"mosquitto_sub", "-h", "127.0.0.1", "-p", std::to_string(broker.Port()), "-t", topic, "-C", "1",
             "-W", std::to_string(static_cast<int>(seconds + 0.5)), "--retained-only"},
            name);
    std::string text = ReadAll(name);
    unlink(name);
    while (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
}

}  // namespace testing_support
