#include "Ostrel/transport/Traffic.h"

#include "Ostrel/rpc/IRPC.h"
#include "Ostrel/rpc/RPCInterceptor.h"
#include "Ostrel/transport/Listener.h"
#include "tests/support/LogCapture.h"
#include "tests/support/Sanitized.h"
#include "tests/support/TestServer.h"
#include "tests/support/WireClient.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>
#include <vector>

#include <unistd.h>

namespace Ostrel::Test {

namespace {

using Direction = RPCObserver::Direction;

std::vector<TrafficMessage> allOf(const Traffic& traffic) {
    std::vector<TrafficMessage> messages;
    std::uint64_t number = 0;
    for (TrafficMessage message; traffic.read(number, message);)
        messages.push_back(message);
    return messages;
}

std::vector<std::string> textsOf(const Traffic& traffic) {
    std::vector<std::string> texts;
    for (const auto& message : allOf(traffic))
        texts.push_back(message.text);
    return texts;
}

// The ring

class TrafficRingTest : public testing::Test {
protected:
    void pass(std::string_view text, std::string_view method = {}, std::string_view id = {}) {
        traffic_.passed({.direction = Direction::Request,
                         .time = decltype(RPCObserver::Message::time)(std::chrono::microseconds(1'500'000)),
                         .peer = &peer_,
                         .method = method,
                         .id = id,
                         .text = text});
    }

    const RPCPeer peer_{7, ""};
    Traffic traffic_{{.messages = 4, .bytes = 128u << 10}};
};

TEST_F(TrafficRingTest, KeepsWhatHasPassed) {
    const RPCPeer peer(7, "127.0.0.1:4711");
    const decltype(RPCObserver::Message::time) time(std::chrono::microseconds(1'500'001));
    traffic_.passed({.direction = Direction::Reply,
                     .time = time,
                     .peer = &peer,
                     .method = "A::b",
                     .id = "\"x\"",
                     .text = "{}",
                     .took = std::chrono::microseconds(42)});
    std::uint64_t number = 0;
    TrafficMessage message;
    ASSERT_TRUE(traffic_.read(number, message));
    EXPECT_EQ(number, 1u);
    EXPECT_EQ(message.direction, Direction::Reply);
    EXPECT_EQ(message.time, 1'500'001);
    EXPECT_EQ(message.connection, 7u);
    EXPECT_EQ(message.client, "127.0.0.1:4711");
    EXPECT_EQ(message.method, "A::b");
    EXPECT_EQ(message.id, "\"x\"");
    EXPECT_EQ(message.micros, 42u);
    EXPECT_EQ(message.bytes, 2u);
    EXPECT_EQ(message.text, "{}");
    EXPECT_FALSE(traffic_.read(number, message));
}

TEST_F(TrafficRingTest, ANotificationIsOfNoConnection) {
    traffic_.passed({.direction = Direction::Notification,
                     .time = {},
                     .peer = nullptr,
                     .method = "A::onB",
                     .id = {},
                     .text = "{}"});
    const auto message = allOf(traffic_).at(0);
    EXPECT_EQ(message.connection, 0u);
    EXPECT_EQ(message.client, "");
}

TEST_F(TrafficRingTest, WithoutAReplyThereIsNone) {
    traffic_.passed(
        {.direction = Direction::Reply, .time = {}, .peer = &peer_, .method = "A::b", .id = "1", .text = {}});
    EXPECT_EQ(traffic_.getEnd(), 0u);
    pass(""); // an empty message is one nevertheless
    EXPECT_EQ(traffic_.getEnd(), 1u);
}

TEST_F(TrafficRingTest, AsManyMessagesAsTheLimitAreKept) {
    for (const auto* text : {"a", "b", "c", "d"})
        pass(text);
    EXPECT_EQ(textsOf(traffic_), (std::vector<std::string>{"a", "b", "c", "d"}));
}

TEST_F(TrafficRingTest, OneMoreTakesThePlaceOfTheOldest) {
    for (const auto* text : {"a", "b", "c", "d", "e"})
        pass(text);
    EXPECT_EQ(textsOf(traffic_), (std::vector<std::string>{"b", "c", "d", "e"}));
    EXPECT_EQ(traffic_.getEnd(), 5u);
}

TEST_F(TrafficRingTest, WhoReadsTooLateGoesOnWithTheOldest) {
    for (const auto* text : {"a", "b", "c", "d", "e", "f"})
        pass(text);
    std::uint64_t number = 1;
    TrafficMessage message;
    ASSERT_TRUE(traffic_.read(number, message));
    EXPECT_EQ(message.text, "c");
    EXPECT_EQ(number, 3u) << "one was missed";
}

void pass(Traffic& traffic, const RPCPeer& peer, std::string_view text) {
    traffic.passed(
        {.direction = Direction::Request, .time = {}, .peer = &peer, .method = {}, .id = {}, .text = text});
}

/// How many messages of so many bytes are kept in 128 KiB.
std::size_t countKept(std::size_t messages, std::size_t size) {
    Traffic traffic({.messages = 100, .bytes = 128u << 10});
    const RPCPeer peer;
    const std::string text(size, 'x');
    for (std::size_t i = 0; i < messages; ++i)
        pass(traffic, peer, text);
    return allOf(traffic).size();
}

TEST(TrafficLimitTest, BytesAreAllThatKeepingCosts) {
    constexpr std::size_t room = (128u << 10) - 100 * Traffic::entrySize;
    static_assert(room % 8 == 0);
    EXPECT_EQ(countKept(8, room / 8), 8u);
    EXPECT_EQ(countKept(8, room / 8 + 1), 7u);
}

TEST(TrafficLimitTest, WhatGoesOverTheEndOfTheMemoryIsWhole) {
    Traffic traffic({.messages = 100, .bytes = 128u << 10});
    const RPCPeer peer;
    std::string last;
    for (int i = 0; i < 1000; ++i) {
        last = std::to_string(i) + std::string(std::size_t(i) * 7 % 9001, char('a' + i % 26));
        traffic.passed({.direction = Direction::Request,
                        .time = {},
                        .peer = &peer,
                        .method = "A::b",
                        .id = std::to_string(i),
                        .text = last});
        const auto newest = allOf(traffic).back();
        ASSERT_EQ(newest.text, last);
        ASSERT_EQ(newest.id, std::to_string(i));
    }
}

TEST_F(TrafficRingTest, TextsAreCutBetweenCharacters) {
    const std::string fits(Traffic::longestText, 'x');
    pass(fits);
    pass(fits + "x");
    pass(fits.substr(1) + "\xc3\xa4", fits + "m");
    const auto messages = allOf(traffic_);
    EXPECT_EQ(messages.at(0).text, fits);
    EXPECT_EQ(messages.at(1).text, fits);
    EXPECT_EQ(messages.at(1).bytes, fits.size() + 1);
    EXPECT_EQ(messages.at(2).text, fits.substr(1));
    EXPECT_EQ(messages.at(2).bytes, fits.size() + 1);
    EXPECT_EQ(messages.at(2).method, fits);
}

TEST_F(TrafficRingTest, AnIdThatIsTooLongIsLeftOut) {
    const auto fits = '"' + std::string(Traffic::longestText - 2, 'x') + '"';
    pass("a", {}, fits);
    pass("b", {}, "\"x" + fits.substr(1));
    EXPECT_EQ(allOf(traffic_).at(0).id, fits);
    EXPECT_EQ(allOf(traffic_).at(1).id, "");
}

TEST_F(TrafficRingTest, ManyWriteAndReadAtATime) {
    constexpr int writers = 4;
    constexpr int each = 2000;
    std::atomic<int> left = writers;
    std::vector<std::thread> threads;
    for (int writer = 0; writer < writers; ++writer)
        threads.emplace_back([&, writer] {
            const RPCPeer peer(std::uint64_t(writer), std::to_string(writer));
            for (int i = 0; i < each; ++i) {
                const std::string text(std::size_t(i) % 300, char('a' + writer));
                traffic_.passed({.direction = Direction::Request,
                                 .time = {},
                                 .peer = &peer,
                                 .method = text,
                                 .id = std::to_string(i),
                                 .text = text});
            }
            --left;
        });
    std::map<std::uint64_t, int> latest;
    std::uint64_t number = 0;
    TrafficMessage message;
    while (left > 0 || number < writers * each) {
        const auto wanted = number;
        if (!traffic_.read(number, message)) {
            std::this_thread::yield();
            continue;
        }
        ASSERT_GT(number, wanted);
        const auto writer = message.connection;
        const int i = std::stoi(message.id);
        ASSERT_EQ(message.text, std::string(std::size_t(i) % 300, char('a' + writer)));
        ASSERT_EQ(message.method, message.text);
        ASSERT_TRUE(latest.find(writer) == latest.end() || latest[writer] < i);
        latest[writer] = i;
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(traffic_.getEnd(), writers * each);
}

#if !OSTREL_SANITIZED // who keep books of their own about memory
std::size_t residentBytes() {
    std::ifstream statm("/proc/self/statm");
    std::size_t size = 0;
    std::size_t resident = 0;
    statm >> size >> resident;
    return resident * std::size_t(sysconf(_SC_PAGESIZE));
}

TEST(TrafficLimitTest, WithoutMessagesItTakesNoMemory) {
    const auto before = residentBytes();
    Traffic traffic;
    EXPECT_LT(residentBytes(), before + (256u << 10));
    const RPCPeer peer;
    const std::string text(Traffic::longestText, 'x');
    for (int i = 0; i < 5000; ++i)
        pass(traffic, peer, text);
    EXPECT_LT(residentBytes(), before + (17u << 20));
}
#endif

// What a server shows of its messages

class TapTest : public testing::Test {
protected:
    TapTest() {
        server_.addObserver(traffic_);
        listener_.emplace(std::vector{Address::parse("127.0.0.1:0")},
                          Admission({}, {}, "A-token-of-thirty-two-characters-"));
    }

    static constexpr const char* authorization =
        "Authorization: Bearer A-token-of-thirty-two-characters-\r\n";

    WireClient connect() const { return WireClient(listener_->getAddresses().front()); }

    WireClient webSocket() const {
        auto client = connect();
        client.upgrade("/rpc/Test", authorization);
        return client;
    }

    /// A line for each message: connection, direction, method, id, text.
    std::vector<std::string> describe() const {
        constexpr const char* arrows[] = {">", "<", "!"};
        std::vector<std::string> lines;
        for (const auto& message : allOf(traffic_))
            lines.push_back(std::to_string(message.connection) + ' ' +
                            arrows[static_cast<int>(message.direction)] + " [" + message.method + "] [" +
                            message.id + "] " + message.text);
        return lines;
    }

    const LogCapture log_;
    Traffic traffic_;
    TestServer server_;
    std::optional<Listener> listener_;
};

using Lines = std::vector<std::string>;

TEST_F(TapTest, ShowsRequestsAndRepliesOfEveryConnection) {
    auto client = webSocket();
    client.call(R"( {"jsonrpc":"2.0","id":7,"method":"Test::echo"})");
    connect().post("/rpc/Test", R"({"jsonrpc":"2.0","id":"a","method":"Reader::echo"})", authorization);
    EXPECT_EQ(describe(),
              (Lines{
                  R"(1 > [Test::echo] [7]  {"jsonrpc":"2.0","id":7,"method":"Test::echo"})",
                  R"(1 < [Test::echo] [7] {"jsonrpc":"2.0","id":7,"result":"{}"})",
                  R"(2 > [Reader::echo] ["a"] {"jsonrpc":"2.0","id":"a","method":"Reader::echo"})",
                  R"(2 < [Reader::echo] ["a"] {"jsonrpc":"2.0","id":"a","result":"{}"})",
              }));
    EXPECT_TRUE(allOf(traffic_).at(0).client.starts_with("127.0.0.1:"));
}

TEST_F(TapTest, ShowsEachRequestOfABatch) {
    webSocket().call(
        R"([{"jsonrpc":"2.0","id":1,"method":"Test::echo"}, {"jsonrpc":"2.0","method":"Test::echo"},7])");
    EXPECT_EQ(
        describe(),
        (Lines{
            R"(1 > [Test::echo] [1] {"jsonrpc":"2.0","id":1,"method":"Test::echo"})",
            R"(1 < [Test::echo] [1] {"jsonrpc":"2.0","id":1,"result":"{}"})",
            R"(1 > [Test::echo] [] {"jsonrpc":"2.0","method":"Test::echo"})",
            R"(1 > [] [null] 7)",
            R"(1 < [] [null] {"jsonrpc":"2.0","id":null,"error":{"code":-32600,"message":"the message is not a JSON object"}})",
        }));
}

TEST_F(TapTest, ShowsWhatIsRefused) {
    auto client = webSocket();
    for (const auto* text : {"nonsense", "[]", R"({"jsonrpc":"1.0","id":3,"method":"Test::echo"})"}) {
        const auto reply = client.call(text);
        const auto lines = describe();
        const auto id = *text == '{' ? "3" : "null";
        EXPECT_EQ(lines.at(lines.size() - 2), std::string("1 > [] [") + id + "] " + text);
        EXPECT_EQ(lines.back(), std::string("1 < [] [") + id + "] " + reply);
    }
    const auto reply = client.call(R"({"jsonrpc":"2.0","id":4,"method":"No::such"})");
    EXPECT_EQ(describe().back(), "1 < [No::such] [4] " + reply);
}

TEST_F(TapTest, ShowsANotificationOnceHoweverManyGetIt) {
    std::vector<WireClient> clients;
    for (int i = 0; i < 3; ++i) {
        clients.push_back(webSocket());
        clients.back().call(R"({"jsonrpc":"2.0","id":1,"method":"Test::echo"})"); // it is subscribed now
    }
    const auto before = traffic_.getEnd();
    server_.handleRPCNotification("Test::onThing", R"({"a":1})");
    for (auto& client : clients)
        client.readFrame();
    EXPECT_EQ(traffic_.getEnd(), before + 1);
    EXPECT_EQ(describe().back(),
              R"(0 ! [Test::onThing] [] {"jsonrpc":"2.0","method":"Test::onThing","params":{"a":1}})");
}

TEST_F(TapTest, ShowsNoNotificationThatNobodyGets) {
    server_.handleRPCNotification("Test::onThing", "{}");
    EXPECT_EQ(traffic_.getEnd(), 0u);
}

/// One fate for all requests; notifications are lost.
class SameFate : public RPCInterceptor {
public:
    explicit SameFate(RequestFate::Outcome outcome) : outcome_(outcome) {}

    RequestFate judgeRequest(std::string_view /*name*/) noexcept override {
        return {.outcome = outcome_, .code = ReturnCode::InvalidState};
    }
    NotificationFate judgeNotification(std::string_view /*name*/) noexcept override {
        return {.isLost = true};
    }

private:
    const RequestFate::Outcome outcome_;
};

TEST_F(TapTest, ShowsWhatWasSentAndNotWhatWasLost) {
    using Fate = RPCInterceptor::RequestFate;
    for (const auto outcome : {Fate::ReplyLost, Fate::RequestLost, Fate::ConnectionLost}) {
        SameFate fate(outcome);
        server_.setInterceptor(&fate);
        const auto before = traffic_.getEnd();
        auto client = webSocket();
        client.sendText(R"({"jsonrpc":"2.0","id":1,"method":"Test::echo"})");
        if (outcome == Fate::ConnectionLost)
            client.readAll();
        else
            client.call("1"); // is answered behind it
        server_.setInterceptor(nullptr);
        auto lines = describe();
        lines.erase(lines.begin(), lines.begin() + std::ptrdiff_t(before));
        EXPECT_NE(lines.at(0).find(" > [Test::echo] [1] "), std::string::npos);
        EXPECT_TRUE(lines.size() == 1 || lines.at(1).ends_with("> [] [null] 1")) << lines.at(1);
    }
    SameFate failed(Fate::Failed);
    server_.setInterceptor(&failed);
    auto client = webSocket();
    const auto reply = client.call(R"({"jsonrpc":"2.0","id":1,"method":"Test::echo"})");
    EXPECT_NE(reply.find("Invalid state"), std::string::npos);
    EXPECT_TRUE(describe().back().ends_with("< [Test::echo] [1] " + reply));
    const auto before = traffic_.getEnd();
    server_.handleRPCNotification("Test::onThing", "{}");
    EXPECT_EQ(traffic_.getEnd(), before);
}

TEST_F(TapTest, ShowsNoTokens) {
    connect().post("/rpc/Test", R"({"jsonrpc":"2.0","id":1,"method":"Test::echo"})", authorization);
    auto client = connect();
    client.upgrade("/rpc/Test",
                   "Sec-WebSocket-Protocol: jsonrpc, bearer.A-token-of-thirty-two-characters-\r\n");
    client.call(R"({"jsonrpc":"2.0","id":1,"method":"Test::echo"})");
    ASSERT_EQ(traffic_.getEnd(), 4u);
    for (const auto& message : allOf(traffic_))
        for (const auto* text : {&message.client, &message.method, &message.id, &message.text})
            EXPECT_EQ(text->find("A-token"), std::string::npos) << *text;
}

TEST_F(TapTest, AReplyTellsHowLongItTook) {
    server_.on("first", [](const auto& call) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        return TestServer::echo(call);
    });
    webSocket().call(R"({"jsonrpc":"2.0","id":1,"method":"Test::first"})");
    const auto messages = allOf(traffic_);
    EXPECT_EQ(messages.at(0).micros, 0u);
    EXPECT_GE(messages.at(1).micros, 2000u);
}

TEST_F(TapTest, RequestsOfManyConnectionsAreAllThere) {
    constexpr int clients = 8;
    constexpr int each = 50;
    std::vector<std::thread> threads;
    for (int i = 0; i < clients; ++i)
        threads.emplace_back([this] {
            auto client = webSocket();
            for (int j = 0; j < each; ++j)
                client.call(R"({"jsonrpc":"2.0","id":)" + std::to_string(j) +
                            (j % 2 == 0 ? R"(,"method":"Test::echo"})" : R"(,"method":"Reader::echo"})"));
        });
    for (auto& thread : threads)
        thread.join();
    std::map<std::uint64_t, std::vector<std::string>> ids;
    for (const auto& message : allOf(traffic_))
        ids[message.connection].push_back(message.id);
    ASSERT_EQ(ids.size(), std::size_t(clients));
    for (const auto& [connection, list] : ids) {
        ASSERT_EQ(list.size(), std::size_t(2 * each));
        for (int j = 0; j < each; ++j)
            EXPECT_EQ(list[std::size_t(2 * j)] + list[std::size_t(2 * j + 1)],
                      std::to_string(j) + std::to_string(j));
    }
}

} // namespace

} // namespace Ostrel::Test
