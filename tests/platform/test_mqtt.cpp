// Broker addresses, and the publisher against a real mosquitto: events kept
// across a broker that is down, a refused login told once, the last will.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <set>
#include <thread>

#include "platform/mqtt/BrokerAddress.h"
#include "support_fixture/Fixture.h"
#include "support_fixture/Mosquitto.h"
#ifdef MOK_HAVE_MQTT
#include "platform/mqtt/Publisher.h"
#endif

namespace {

struct AddressCase {
    const char* url;
    const char* described;  // nullptr: refused
};

void PrintTo(const AddressCase& c, std::ostream* os) { *os << c.url; }

class BrokerAddresses : public ::testing::TestWithParam<AddressCase> {};

// The password never shows, in what an address describes nor in a refusal.
TEST_P(BrokerAddresses, AreReadOrRefusedWithoutThePassword) {
    const AddressCase& c = GetParam();
    std::string error;
    const auto address = mqtt::ParseBrokerAddress(c.url, error);
    if (c.described == nullptr) {
        EXPECT_FALSE(address) << address->Describe();
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(error.find("s3cret"), std::string::npos) << error;
        return;
    }
    ASSERT_TRUE(address) << error;
    EXPECT_EQ(address->Describe(), c.described);
    EXPECT_EQ(address->Describe().find("s3cret"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Urls, BrokerAddresses,
    ::testing::Values(AddressCase{"mqtt://broker/mok", "mqtt://broker:1883/mok"},
                      AddressCase{"mqtts://broker/home/radio/", "mqtts://broker:8883/home/radio"},
                      AddressCase{"mqtt://ann:s3cret@10.0.0.2:1884/mok", "mqtt://ann@10.0.0.2:1884/mok"},
                      AddressCase{"mqtt://ann%40home:s3%3Acret@[::1]:1884/mok",
                                  "mqtt://ann@home@[::1]:1884/mok"},
                      AddressCase{"mqtt://ann:s3cret@broker", nullptr},
                      AddressCase{"mqtt://ann:s3cret@broker:0/mok", nullptr},
                      AddressCase{"mqtt://ann:s3cret@broker:99999/mok", nullptr},
                      AddressCase{"mqtt://ann:s3cret@/mok", nullptr},
                      AddressCase{"mqtt://ann:s3cret%zz@broker/mok", nullptr},
                      AddressCase{"mqtt://broker/mok/+", nullptr}, AddressCase{"mqtt://broker/a//b", nullptr},
                      AddressCase{"http://ann:s3cret@broker/mok", nullptr}),
    testing_support::PrintedName());

TEST(BrokerAddress, PasswordIsKeptForTheLogin) {
    std::string error;
    const auto a = mqtt::ParseBrokerAddress("mqtt://ann:p%40ss:word@h/t", error);
    ASSERT_TRUE(a) << error;
    EXPECT_EQ(a->user, "ann");
    EXPECT_TRUE(a->hasPassword);
    EXPECT_EQ(a->password, "p@ss:word");
}

#ifdef MOK_HAVE_MQTT

using namespace std::chrono_literals;

mqtt::PublisherOptions OptionsFor(const testing_support::Mosquitto& broker, const std::string& login = "") {
    std::string error;
    mqtt::PublisherOptions o;
    o.broker = *mqtt::ParseBrokerAddress(broker.Url("mok", login), error);
    o.clientId = "mok-test-" + std::to_string(getpid());
    o.hitTopic = "mok/test/hit";
    o.stateTopic = "mok/test/state";
    o.offlineState = "{\"status\":\"offline\"}";
    return o;
}

template <typename F>
bool Eventually(F f, std::chrono::milliseconds limit = 15s) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!f()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

// Events published while the broker is down wait in the queue and all
// arrive once it is back; none is lost, each arrives (QoS 1 allows twice).
TEST(Publisher, KeepsEventsWhileTheBrokerIsDown) {
    testing_support::TempDir dir;
    testing_support::Mosquitto broker(dir.Path());
    if (!broker.Problem().empty()) GTEST_SKIP() << broker.Problem();
    testing_support::Subscription sub(broker, "mok/test/hit", dir.Path() / "sub.txt");
    ASSERT_TRUE(sub.Ready());
    mqtt::Publisher publisher(OptionsFor(broker));
    for (int i = 0; i < 20; ++i) publisher.Publish("{\"n\":" + std::to_string(i) + "}");
    ASSERT_TRUE(Eventually([&] { return publisher.Stats().published == 20; }));
    broker.Stop();
    for (int i = 20; i < 120; ++i) publisher.Publish("{\"n\":" + std::to_string(i) + "}");
    std::this_thread::sleep_for(5s);
    EXPECT_FALSE(publisher.Stats().connected);
    ASSERT_TRUE(broker.Start());
    ASSERT_TRUE(Eventually([&] { return publisher.Stats().published == 120; }, 20s));
    const auto lines = sub.WaitFor(120, "mok/test/hit", 10);
    std::set<std::string> seen(lines.begin(), lines.end());
    for (int i = 0; i < 120; ++i)
        EXPECT_EQ(seen.count("mok/test/hit {\"n\":" + std::to_string(i) + "}"), 1u) << i;
    EXPECT_EQ(publisher.Stats().dropped, 0u);
    EXPECT_FALSE(publisher.TakeMessage());
}

// Past the queue's bound the oldest go, are counted, and are told once.
TEST(Publisher, AFullQueueDropsTheOldestAndSaysSoOnce) {
    testing_support::TempDir dir;
    testing_support::Mosquitto broker(dir.Path());
    if (!broker.Problem().empty()) GTEST_SKIP() << broker.Problem();
    broker.Stop();
    auto options = OptionsFor(broker);
    options.queueLimit = 10;
    mqtt::Publisher publisher(options);
    for (int i = 0; i < 25; ++i) publisher.Publish("{\"n\":" + std::to_string(i) + "}");
    EXPECT_EQ(publisher.Stats().dropped, 15u);
    EXPECT_EQ(publisher.TakeMessage(), "HITS NOT PUBLISHED");
    EXPECT_FALSE(publisher.TakeMessage());
    ASSERT_TRUE(broker.Start());
    testing_support::Subscription sub(broker, "mok/test/hit", dir.Path() / "sub.txt");
    ASSERT_TRUE(Eventually([&] { return publisher.Stats().published == 10; }, 20s));
    publisher.Stop();
    EXPECT_EQ(publisher.Stats().dropped, 15u);
}

TEST(Publisher, ARefusedLoginIsToldOnce) {
    testing_support::TempDir dir;
    testing_support::Mosquitto broker(dir.Path(), "ann", "right");
    if (!broker.Problem().empty()) GTEST_SKIP() << broker.Problem();
    mqtt::Publisher publisher(OptionsFor(broker, "ann:wrong"));
    publisher.Publish("{}");
    ASSERT_TRUE(Eventually([&] { return publisher.Stats().loginRefused; }));
    EXPECT_EQ(publisher.TakeMessage(), "BROKER REFUSED LOGIN");
    EXPECT_FALSE(publisher.TakeMessage());
    const auto summary = publisher.Summary();
    ASSERT_TRUE(summary);
    EXPECT_EQ(summary->find("wrong"), std::string::npos) << *summary;
    EXPECT_NE(summary->find("refused the login"), std::string::npos) << *summary;

    mqtt::Publisher right(OptionsFor(broker, "ann:right"));
    right.Publish("{}");
    EXPECT_TRUE(Eventually([&] { return right.Stats().published == 1; }));
}

// mqtts: the broker's certificate is checked, against --mqtt-ca's CA or the
// system's, which does not know the test's own CA.
TEST(Publisher, ChecksTheBrokersCertificate) {
    testing_support::TempDir dir;
    testing_support::Mosquitto broker(dir.Path(), testing_support::Mosquitto::Tls{});
    if (!broker.Problem().empty()) GTEST_SKIP() << broker.Problem();
    auto options = OptionsFor(broker);
    std::string error;
    options.broker =
        *mqtt::ParseBrokerAddress("mqtts://localhost:" + std::to_string(broker.Port()) + "/mok", error);
    options.caFile = broker.CaFile().string();
    mqtt::Publisher trusted(options);
    trusted.Publish("{}");
    EXPECT_TRUE(Eventually([&] { return trusted.Stats().published == 1; }));

    options.caFile.clear();
    options.clientId += "-untrusted";
    mqtt::Publisher untrusted(options);
    untrusted.Publish("{}");
    std::this_thread::sleep_for(2s);
    EXPECT_FALSE(untrusted.Stats().connected);
    EXPECT_EQ(untrusted.Stats().published, 0u);
}

// The state is retained; a publisher that dies leaves the last will, one
// that ends cleanly says offline itself.
TEST(Publisher, RetainsTheStateAndLeavesItsWill) {
    testing_support::TempDir dir;
    testing_support::Mosquitto broker(dir.Path());
    if (!broker.Problem().empty()) GTEST_SKIP() << broker.Problem();
    const pid_t child = fork();
    if (child == 0) {
        mqtt::Publisher publisher(OptionsFor(broker));
        publisher.SetState("{\"status\":\"online\"}");
        publisher.Publish("{}");  // acknowledged after the state, sent first
        while (publisher.Stats().published < 1) std::this_thread::sleep_for(5ms);
        raise(SIGKILL);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_EQ(testing_support::Retained(broker, "mok/test/state"), "{\"status\":\"offline\"}");
    {
        mqtt::Publisher publisher(OptionsFor(broker));
        publisher.SetState("{\"status\":\"online\"}");
        EXPECT_TRUE(Eventually([&] {
            return testing_support::Retained(broker, "mok/test/state", 1) == "{\"status\":\"online\"}";
        }));
    }
    EXPECT_EQ(testing_support::Retained(broker, "mok/test/state"), "{\"status\":\"offline\"}");
}

// A connection with nothing to send keeps itself alive: past one and a half
// times its keep-alive the broker has not given it up (its will, offline,
// never comes) and it is still the same connection.
TEST(Publisher, AnIdleConnectionStaysAlive) {
    testing_support::TempDir dir;
    testing_support::Mosquitto broker(dir.Path());
    if (!broker.Problem().empty()) GTEST_SKIP() << broker.Problem();
    testing_support::Subscription sub(broker, "mok/test/state", dir.Path() / "sub.txt");
    ASSERT_TRUE(sub.Ready());
    mqtt::PublisherOptions options = OptionsFor(broker);
    options.keepAliveSeconds = 5;  // libmosquitto's least
    mqtt::Publisher publisher(options);
    publisher.SetState("{\"status\":\"online\"}");
    ASSERT_EQ(sub.WaitFor(1, "online", 10).size(), 1u);
    // The broker looks at its clients' keep-alive now and then: 12 s is
    // past the first look that gives up a silent client.
    std::this_thread::sleep_for(12s);
    EXPECT_TRUE(publisher.Stats().connected);
    for (const auto& line : sub.Lines()) EXPECT_EQ(line.find("offline"), std::string::npos) << line;
    EXPECT_EQ(sub.Lines().size(), 1u);  // no new connection told its state again
}

#endif

}  // namespace
