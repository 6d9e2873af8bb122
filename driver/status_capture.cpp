/*
 * Plans and runs a fast status capture. planStatusCapture picks one or two register spans that
 * cover the wanted words, and the line time one sample costs. captureStatus calls readStatusSample
 * in a loop until it is stopped, its deadline passes or it fails. Each read waits on the LinePacer
 * for the silence after the previous answer, then reads every span and copies its big-endian words
 * into the sample. It stamps the sample at the end of its last answer less that answer's wire
 * time. The pacer and clock may come from the caller, so that a capture carries on the timing of
 * earlier transactions.
 */
#include "driver/status_capture.h"

#include "driver/modbus_master.h"
#include "driver/register_map.h"
#include "platform/precise_sleeps.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <thread>

namespace driver {
namespace {

using Clock = std::chrono::steady_clock;

// The cost depends only on how many registers the span reads, not on where they start.
double spanSeconds(const LineTiming& timing, const StatusSpan& span) {
    return readTransactionSeconds(timing, span.count);
}

// Turns a half-open word range [first, end) into a span, so end must be above first: first 3 and
// end 7 give {3, 4}.
StatusSpan spanOf(unsigned first, unsigned end) {
    return {static_cast<std::uint16_t>(first), static_cast<std::uint16_t>(end - first)};
}

}  // namespace

// One span from the first to the last word the values need; or two, split at the widest run of
// words they do not need, when the second transaction's request, answer header and silence take
// less time than reading across that run.
StatusCapturePlan planStatusCapture(StatusValueSet values, const platform::SerialSettings& line) {
    StatusCapturePlan plan;
    plan.values = values;
    plan.timing = lineTiming(line);
    const StatusWordMask needed = values.words();
    // With no values wanted, the plan has no spans and secondsPerSample stays 0.
    // samplesPerSecondLimit then gives 0, and captureStatus returns at once with NothingToRead.
    if (needed == 0) return plan;

    // The needed word indices in ascending order; the check above makes sure there is at least
    // one.
    std::vector<unsigned> words;
    for (unsigned word = 0; word < kStatusWords; ++word)
        if (needed & (StatusWordMask{1} << word)) words.push_back(word);
    const unsigned first = words.front();
    const unsigned end = words.back() + 1;
    std::vector<StatusSpan> best{spanOf(first, end)};
    double bestSeconds = spanSeconds(plan.timing, best.front());

    // The loop moves only to a strictly wider gap, so a tie keeps the earliest. Words 0, 1, 5, 9,
    // 10 have gaps 1, 4, 4, 1, so widest ends at 1: the run of words 2 to 4.
    std::size_t widest = 0;  // the gap after words[widest]
    for (std::size_t i = 1; i + 1 < words.size(); ++i)
        if (words[i + 1] - words[i] > words[widest + 1] - words[widest]) widest = i;
    // A gap of 1 means adjacent words with nothing to skip, so only a wider gap is tried as a
    // split. The size test must come first, because words[1] does not exist for a single word.
    if (words.size() > 1 && words[widest + 1] - words[widest] > 1) {
        // For words 0, 1, 5, 9, 10 this gives spans {0, 2} and {5, 6}.
        const std::vector<StatusSpan> split{spanOf(first, words[widest] + 1), spanOf(words[widest + 1], end)};
        const double splitSeconds = spanSeconds(plan.timing, split[0]) + spanSeconds(plan.timing, split[1]);
        // The split is kept only when it is strictly cheaper; on a tie the single span stays.
        if (splitSeconds < bestSeconds) {
            best = split;
            bestSeconds = splitSeconds;
        }
    }
    plan.spans = best;
    // The mask includes the unneeded words a span reads across; span {3, 4} sets bits 3 to 6.
    for (const StatusSpan& span : plan.spans)
        plan.words |= ((StatusWordMask{1} << span.count) - 1) << span.firstWord;
    plan.secondsPerSample = bestSeconds;
    return plan;
}

std::size_t captureHistoryCapacity(const StatusCapturePlan& plan, std::chrono::milliseconds duration) {
    // A zero or negative duration means "until stopped", which gets the full cap.
    if (duration.count() <= 0) return kMaxCaptureSamples;
    // A limit of 200 samples a second over 5000 ms gives about 1.1 × 200 × 5 = 1100, rounded up.
    // When the limit is 0 the clamp still yields 1.
    const double samples = 1.1 * plan.samplesPerSecondLimit() * std::chrono::duration<double>(duration).count();
    return static_cast<std::size_t>(std::clamp(std::ceil(samples), 1.0, static_cast<double>(kMaxCaptureSamples)));
}

void LinePacer::awaitSilence() const {
    // A pacer that has seen no answer yet holds the clock's epoch, which is already past, so the
    // first request goes at once.
    if (Clock::now() < m_lineFreeAt) std::this_thread::sleep_until(m_lineFreeAt);
}

namespace {

// The span's registers into the sample's image, as readRealtimeStatus leaves them: words in host
// order, each 32-bit pair whose two words the span holds as one host value.
void storeSpan(const StatusSpan& span, const std::uint8_t* wire, StatusSample& sample) {
    // Each register arrives high byte first; wire register i becomes status word firstWord + i.
    for (unsigned i = 0; i < span.count; ++i)
        sample.words[span.firstWord + i] = static_cast<std::uint16_t>(wire[2 * i] << 8 | wire[2 * i + 1]);
    const StatusWordMask spanWords = ((StatusWordMask{1} << span.count) - 1) << span.firstWord;
    sample.readWords |= spanWords;
    // A pair field is rejoined only when this span holds both of its words.
    for (const FieldSpec& field : kRealtimeStatus.fields) {
        const StatusWordMask fieldWords = fieldWordMask(field);
        if (isPair(field.kind) && (spanWords & fieldWords) == fieldWords)
            wordsFromU32(u32FromRegisterPair(sample.words.data() + field.word), sample.words.data() + field.word);
    }
}

}  // namespace

ModbusResult readStatusSample(CModbusMaster& master, int address, const StatusCapturePlan& plan,
                              const SampleClock& clock, LinePacer& pacer, StatusSample& sample) {
    // The reset leaves readWords holding only the spans this read fills.
    sample = StatusSample{};
    Clock::time_point answerEnd{};
    double answerSeconds = 0;
    for (const StatusSpan& span : plan.spans) {
        // The buffer is sized for the whole status block, so any span fits.
        std::array<std::uint8_t, 2 * kStatusWords> wire{};
        // Holds the byte count expected before the call; an answer that leaves it lower is refused
        // below.
        unsigned received = 2u * span.count;
        pacer.awaitSilence();
        const ModbusResult result = master.readHoldingRegisters(
            address, static_cast<std::uint16_t>(kRealtimeStatus.start + span.firstWord), span.count, wire.data(),
            &received);
        // The time is taken and answered() is called even on failure, so the next request still
        // waits out the silence after this transaction.
        answerEnd = Clock::now();
        pacer.answered();
        if (result != Success) return result;
        if (received < 2u * span.count) return BadResponse;
        storeSpan(span, wire.data(), sample);
        // Only the last span's answer time is kept, because the stamp refers to the final answer.
        answerSeconds = plan.timing.bytesSeconds(readAnswerBytes(span.count));
    }
    // If the last answer takes 2 ms on the wire, the stamp lands 2 ms before answerEnd.
    sample.time = clock.at(answerEnd - std::chrono::duration_cast<Clock::duration>(
                                           std::chrono::duration<double>(answerSeconds)));
    return Success;
}

CaptureReport captureStatus(CModbusMaster& master, const StatusCapturePlan& plan, const CaptureSettings& settings,
                            const std::atomic<bool>& stop, const SampleSink& sink) {
    CaptureReport report;
    report.lineLimitPerSecond = plan.samplesPerSecondLimit();
    // With no spans there is nothing to read: end stays NothingToRead and seconds stays 0.
    if (plan.spans.empty()) return report;
    // Kept alive for the whole loop, so every pacer sleep inside it has that precision.
    const platform::PreciseSleeps precise;  // the silence between frames is a fraction of a millisecond
    const SampleClock ownClock;
    const SampleClock& clock = settings.clock ? *settings.clock : ownClock;
    LinePacer ownPacer(plan.timing);
    LinePacer& pacer = settings.pacer ? *settings.pacer : ownPacer;

    const auto start = Clock::now();
    const auto deadline = settings.duration.count() > 0 ? std::optional{start + settings.duration} : std::nullopt;
    unsigned failuresInARow = 0;
    StatusSample sample;
    for (;;) {
        // Stop and deadline are checked only between samples, so a sample under way finishes
        // first. The capture may therefore run past its duration by up to one sample.
        if (stop.load()) {
            report.end = CaptureEnd::Stopped;
            break;
        }
        if (deadline && Clock::now() >= *deadline) {
            report.end = CaptureEnd::DurationReached;
            break;
        }
        const ModbusResult result = readStatusSample(master, settings.address, plan, clock, pacer, sample);
        if (result == Success) {
            failuresInARow = 0;
            ++report.samples;
            if (sink) sink(sample);
            continue;
        }
        ++report.failedSamples;
        report.lastFailure = result;
        // A closed port fails at once, for ever: retrying it would only spin.
        if (result == PortNotOpen || ++failuresInARow >= std::max(1u, settings.failuresInARow)) {
            report.end = CaptureEnd::Failed;
            break;
        }
    }
    // Measured from before the first request, so the time of the last transaction is included.
    report.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    return report;
}

}  // namespace driver
