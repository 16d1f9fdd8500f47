#include "listen.h"

#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>

#include "datetime.h"
#include "dump.h"
#include "liverow.h"
#include "output.h"
#include "receiver.h"
#include "recorder.h"
#include "submit.h"

namespace velkor {

namespace {

using namespace std::chrono_literals;

// Each satellite frame becomes the next row of the table; the rows of frames
// that arrived together go out together, at once.
class LiveRows {
  public:
    explicit LiveRows(TableFormat& table) : table_(table) {}

    void Frame(Bytes escaped, std::int64_t rxMillis) {
        if (!row_.Take(escaped, rxMillis)) return;
        table_.Row({.number = ++count_, .frame = row_.Frame(), .stamp = row_.Stamp()});
    }

    std::int64_t Count() const { return count_; }

  private:
    TableFormat& table_;
    LiveRow row_;
    std::int64_t count_ = 0;
};

std::string UtcTime(std::int64_t millis) {
    char text[64];
    return {text, WriteIsoDateTime(text, millis / 1000)};
}

// "connected to HOST:PORT; 120 frames received, 31 of the satellite, the last at ..."
std::string StatusLine(const std::string& link, const ReceiverCounts& counts,
                       std::int64_t satelliteFrames) {
    std::string line = link + "; " + std::to_string(counts.frames) + " frames received, " +
                       std::to_string(satelliteFrames) + " of the satellite";
    if (counts.modemStamps > 0) {
        line += ", " + std::to_string(counts.modemStamps) + " time stamps from the modem";
    }
    if (counts.frames > 0) line += ", the last at " + UtcTime(counts.lastFrameMillis);
    return line;
}

// What standard error says, after what was printed before it.
class Messages {
  public:
    Messages(OutBuffer& out, std::FILE* errors) : out_(out), errors_(errors) {}
    void Say(const std::string& message) { PrintMessage(out_, errors_, message); }

  private:
    OutBuffer& out_;
    std::FILE* errors_;
};

std::unique_ptr<CaptureRecorder> OpenRecording(const std::string& path, Messages& messages) {
    if (path.empty()) return nullptr;
    auto recorder = std::make_unique<CaptureRecorder>(path);
    if (recorder->CutBytes() > 0) messages.Say(recorder->RepairText());
    return recorder;
}

}  // namespace

int RunListen(const DumpOptions& options, OutBuffer& out, std::FILE* errors) {
    Messages messages(out, errors);
    std::unique_ptr<CaptureRecorder> recorder;
    try {
        recorder = OpenRecording(options.record, messages);
    } catch (const RecordError& error) {
        messages.Say(error.what());
        return kExitFailure;
    }
    // Beside the recording, never in its way: the recording is its queue.
    const std::unique_ptr<Submitter> submitter = StartLiveSubmission(options, errors);
    const std::unique_ptr<TableFormat> table = MakeLiveTable(options.format, out, errors);
    table->Begin(TelemetryColumns(false));
    out.Flush();
    LiveRows rows(*table);
    std::string link;
    // A status line a minute for someone watching, never into a log file; but
    // when submitting, what the servers took and what waits is worth it there.
    const bool ticking = ::isatty(::fileno(errors)) != 0 || submitter != nullptr;
    Receiver receiver(
        *options.listen,
        {.onFrame = [&](std::uint8_t, Bytes data,
                        std::int64_t rxMillis) { rows.Frame(data, rxMillis); },
         .onBatchEnd =
             [&] {
                 out.Flush();
                 if (submitter) submitter->Notify();
             },
         .onState =
             [&](LinkState, const std::string& message) {
                 link = message;
                 messages.Say(message);
             },
         .onWarning = [&](const std::string& message) { messages.Say(message); },
         .onTick =
             [&](const ReceiverCounts& counts) {
                 messages.Say(StatusLine(link, counts, rows.Count()) +
                              SubmissionSummary(submitter.get()));
             }},
        {.recorder = recorder.get(), .stopOnSignals = true, .tickEvery = ticking ? 60s : 0s});
    try {
        receiver.Run();
    } catch (const Failure& error) {  // the recording failed, or the modem is none
        messages.Say(error.what());
        return kExitFailure;
    }
    table->End();
    out.Flush();
    if (submitter) {
        submitter->Stop();
        submitter->WaitFor(std::chrono::seconds(5));
        messages.Say("submitted: " + StatusText(submitter->Status()));
    }
    return kExitOk;
}

}  // namespace velkor
