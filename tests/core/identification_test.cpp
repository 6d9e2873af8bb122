/*
 * Tests device identification reads (function 2B, MEI type 0E) against a scripted peer on a
 * pseudo-terminal. readDeviceIdentification copies the raw payload. readIdentificationText walks
 * "more follows" answers by requested object id, turns each object into a labelled line joined by
 * CRLF, and leaves the caller's string untouched on any failure. identificationAnswer builds each
 * answer, and answerByObject chooses one by the object id in the request. Short answers,
 * continuations that do not move on, and exception answers are checked for the result each one
 * gives.
 */
#include "modbus/device_identification.h"
#include "support/master_fixture.h"

#include <map>

namespace {

using namespace std::chrono_literals;
using testsupport::Bytes;
using testsupport::Chunk;
using testsupport::MasterOnPty;
using testsupport::withCrc;

// A 2B/0E answer around a payload (more follows, next object id, count, objects...).
Bytes identificationAnswer(const Bytes& payload) {
    // Five fixed bytes come before the payload, so the payload starts at index 5, the sixth byte.
    Bytes frame = {0x01, 0x2B, 0x0E, 0x01, 0x01};
    frame.insert(frame.end(), payload.begin(), payload.end());
    return withCrc(frame);
}

class IdentificationTest : public MasterOnPty {
protected:
    // Answers by the requested object id (request byte 4).
    void answerByObject(std::map<std::uint8_t, Bytes> payloads) {
        peer.setResponder([payloads](const Bytes& request) -> std::vector<Chunk> {
            // If the object id has no entry, the peer sends nothing and the master sees a
            // time-out.
            const auto found = payloads.find(request.at(4));
            if (found == payloads.end()) return {};
            return {{0ms, identificationAnswer(found->second)}};
        });
    }
};

TEST_F(IdentificationTest, PayloadIsCopiedFromTheSixthByte) {
    // This payload has more-follows 0, next id 0, and one object: id 0, length 2, "AB".
    answerByObject({{0, {0x00, 0x00, 0x01, 0x00, 0x02, 'A', 'B'}}});
    std::uint8_t buffer[16] = {};
    unsigned capacity = sizeof buffer;
    // capacity is in and out: it holds the buffer size going in and the number of bytes copied
    // coming back.
    ASSERT_EQ(master.readDeviceIdentification(1, 1, 0, buffer, &capacity), Success);
    EXPECT_EQ(Bytes(buffer, buffer + capacity), (Bytes{0x00, 0x00, 0x01, 0x00, 0x02, 'A', 'B'}));
    // A smaller capacity cuts the copy to 3 bytes and still succeeds.
    capacity = 3;
    ASSERT_EQ(master.readDeviceIdentification(1, 1, 0, buffer, &capacity), Success);
    EXPECT_EQ(capacity, 3u);
}

struct TextCase {
    const char* what;
    Bytes payload;
    std::string expected;
};

TEST_F(IdentificationTest, TextOfASingleAnswer) {
    // Ids 7 and 200 share the extended-description label. A zero byte ends a value early. A length
    // past the payload's end takes only the bytes that are there.
    const TextCase cases[] = {
        {"two objects", {0x00, 0x00, 0x02, 0x00, 0x03, 'A', 'B', 'C', 0x01, 0x02, 'X', '1'}, "公司名称:ABC\r\n产品代码:X1"},
        {"no objects", {0x00, 0x00, 0x00}, ""},
        {"empty value", {0x00, 0x00, 0x01, 0x02, 0x00}, "主要修订版本:"},
        {"value ends at a zero byte", {0x00, 0x00, 0x01, 0x04, 0x03, 'A', 0x00, 'B'}, "产品名称:A"},
        {"length past the end", {0x00, 0x00, 0x01, 0x05, 0x09, 'S', 'H', 'O'}, "模式名称:SHO"},
        {"ids 6, 7 and 200", {0x00, 0x00, 0x03, 0x06, 0x01, 'u', 0x07, 0x01, 'e', 0xC8, 0x01, 'f'},
         "用户应用名称:u\r\n扩展描述:e\r\n扩展描述:f"},
        {"GBK value", Bytes{0x00, 0x00, 0x01, 0x03, 0x06, 0xC7, 0xFD, 0xB6, 0xAF, 0xC6, 0xF7}, "供应商网址:驱动器"},
    };
    for (const auto& c : cases) {
        answerByObject({{0, c.payload}});
        // The "unchanged" start value shows that a successful read replaces the text, even when
        // the result is empty.
        std::string text = "unchanged";
        ASSERT_EQ(master.readIdentificationText(1, text), Success) << c.what;
        EXPECT_EQ(text, c.expected) << c.what;
    }
}

TEST_F(IdentificationTest, ContinuationAppendsTheNextAnswers) {
    // Each answer names the next object id (2, then 5), and the walk asks for exactly that one.
    // The last answer's more-follows 0x00 ends the walk.
    answerByObject({{0, {0xFF, 0x02, 0x02, 0x00, 0x01, 'Q', 0x01, 0x01, 'P'}},
                    {2, {0xFF, 0x05, 0x01, 0x02, 0x01, 'R'}},
                    {5, {0x00, 0x00, 0x01, 0x05, 0x01, 'M'}}});
    std::string text;
    ASSERT_EQ(master.readIdentificationText(1, text), Success);
    EXPECT_EQ(text, "公司名称:Q\r\n产品代码:P\r\n主要修订版本:R\r\n模式名称:M");
    const auto requests = peer.requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0], withCrc({0x01, 0x2B, 0x0E, 0x01, 0x00}));
    EXPECT_EQ(requests[1].at(4), 2);
    EXPECT_EQ(requests[2].at(4), 5);
}

TEST_F(IdentificationTest, ContinuationThatDoesNotMoveOnEndsWithBadResponse) {
    // A driver that keeps saying "more" from the same object would keep the loop going for ever.
    answerByObject({{0, {0xFF, 0x03, 0x01, 0x00, 0x01, 'Q'}}, {3, {0xFF, 0x03, 0x01, 0x03, 0x01, 'Z'}}});
    std::string text = "unchanged";
    EXPECT_EQ(master.readIdentificationText(1, text), BadResponse);
    EXPECT_EQ(text, "unchanged");
    // The walk stops at the second answer, which names object 3 again, the same object that was
    // just asked for.
    EXPECT_EQ(peer.requests().size(), 2u);
}

TEST_F(IdentificationTest, FailedContinuationDropsTheGatheredLines) {
    // The follow-up request for id 4 times out, and that failure is the result the walk returns.
    answerByObject({{0, {0xFF, 0x04, 0x01, 0x00, 0x01, 'Q'}}});  // object 4 gets no answer
    std::string text = "unchanged";
    EXPECT_EQ(master.readIdentificationText(1, text), ResponseTimeout);
    EXPECT_EQ(text, "unchanged");
}

// Answers of five and six bytes: function 2B and MEI type 0E, with or without the device-id code.
const Bytes kShortAnswers[] = {withCrc({0x01, 0x2B, 0x0E}), withCrc({0x01, 0x2B, 0x0E, 0x01})};

TEST_F(IdentificationTest, AnAnswerShorterThanSevenBytesHasAnEmptyPayload) {
    for (const Bytes& answer : kShortAnswers) {
        answerWith(answer);
        // Only the first byte is 0xEE; capacity coming back as 0 shows that nothing was copied.
        std::uint8_t buffer[16] = {0xEE};
        unsigned capacity = sizeof buffer;
        ASSERT_EQ(master.readDeviceIdentification(1, 1, 0, buffer, &capacity), Success) << answer.size() << " bytes";
        EXPECT_EQ(capacity, 0u) << answer.size() << " bytes";
    }
}

TEST_F(IdentificationTest, AContinuationWithoutPayloadEndsWithBadResponse) {
    // After "more follows" the walk cannot know whether it is done; the lines so far are not the
    // whole text.
    for (const Bytes& answer : kShortAnswers) {
        // The first request gets a "more follows" answer pointing to id 2, and every later request
        // gets the short answer under test.
        peer.setResponder([answer](const Bytes& request) -> std::vector<Chunk> {
            if (request.at(4) == 0) return {{0ms, identificationAnswer({0xFF, 0x02, 0x01, 0x00, 0x01, 'Q'})}};
            return {{0ms, answer}};
        });
        std::string text = "unchanged";
        EXPECT_EQ(master.readIdentificationText(1, text), BadResponse) << answer.size() << " bytes";
        EXPECT_EQ(text, "unchanged");
    }
}

TEST_F(IdentificationTest, AFirstAnswerWithoutPayloadEndsWithBadResponse) {
    for (const Bytes& answer : kShortAnswers) {
        answerWith(answer);
        std::string text = "unchanged";
        EXPECT_EQ(master.readIdentificationText(1, text), BadResponse) << answer.size() << " bytes";
        EXPECT_EQ(text, "unchanged");
        // The free function from device_identification.h must reach the same result as the
        // master's member.
        EXPECT_EQ(readIdentificationText(master, 1, text), BadResponse) << "the walk of modbus/ itself";
    }
}

TEST_F(IdentificationTest, ExceptionAnswerGivesItsCode) {
    // 0xAB is 0x2B with the high bit set, which makes this an exception answer; its code, 1, is
    // returned as the result.
    answerWith(withCrc({0x01, 0xAB, 0x01}));
    std::string text;
    EXPECT_EQ(master.readIdentificationText(1, text), 1);
}

}  // namespace
