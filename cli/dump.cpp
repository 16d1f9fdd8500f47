// SPDX-License-Identifier: GPL-3.0-or-later
#include "dump.h"

#include <memory>
#include <new>
#include <string>
#include <vector>

#include "cp1252.h"
#include "failure.h"
#include "listen.h"
#include "output.h"
#include "replay.h"
#include "submit.h"
#include "telemetrytable.h"
#include "trimmed.h"

namespace velkor {

namespace {

// Failures go to standard error as they happen; what was printed before them
// goes out first so that the two streams read in order on a terminal.
class FailureLog {
  public:
    FailureLog(OutBuffer& out, std::FILE* errors) : out_(out), errors_(errors) {}

    void Note(const Reported& reported) {
        if (reported) Print(*reported);
    }
    void Print(const std::string& message) {
        failed_ = true;
        PrintMessage(out_, errors_, DisplayTextToUtf8(message));
    }
    bool Failed() const { return failed_; }

  private:
    OutBuffer& out_;
    std::FILE* errors_;
    bool failed_ = false;
};

void WriteHex(Replay& replay, OutBuffer& out, FailureLog& log) {
    const bool openFailed = log.Failed();
    const TForm1& form = replay.Form();
    if (!form.Writehexfile1.Enabled()) {
        // The Open said why in Label5 when it did not fail.
        const bool labelSays = !openFailed && form.Label5.Visible();
        log.Print(labelSays ? "no .HEX file written: " + std::string(Trimmed(form.Label5.Text()))
                            : "no .HEX file written");
        return;
    }
    const Reported reported = replay.WriteHex();
    log.Note(reported);
    if (reported) return;
    out.Append(DisplayTextToUtf8(form.Edit1.Text()));  // " Writing NAME.HEX"
    out.Append('\n');
}

void ShowReplay(const DumpOptions& options, ReplayFormat& format, FailureLog& log) {
    Replay replay(options.captures.front(), RegionalSettingsFromLocale());
    log.Note(replay.Start());
    const TForm1& form = replay.Form();
    Reported reported = replay.Open();
    log.Note(reported);
    format.Shown(DumpEvent::Open, form, reported);
    for (std::int32_t click = 1; click < form.Frames.FrameCount && form.UpDown1.Visible();
         ++click) {
        reported = replay.StepUp();
        log.Note(reported);
        format.Shown(DumpEvent::Step, form, reported);
    }
}

// Each capture is opened as the window opens it, with the same failures; the
// table then merges what they loaded.
void WriteTable(const DumpOptions& options, TableFormat& format, FailureLog& log) {
    std::vector<std::unique_ptr<Replay>> replays;
    std::vector<std::unique_ptr<CaptureSource>> sources;
    for (const std::string& capture : options.captures) {
        auto& replay =
            replays.emplace_back(std::make_unique<Replay>(capture, RegionalSettingsFromLocale()));
        log.Note(replay->Start());
        log.Note(replay->Open());
        sources.push_back(std::make_unique<CaptureSource>(replay->Form().Frames));
    }
    std::vector<const FrameSource*> tableSources;
    for (const auto& source : sources) tableSources.push_back(source.get());
    const TelemetryTable table(std::move(tableSources));
    format.Begin(table.Columns());
    for (std::size_t row = 0; row < table.RowCount(); ++row) format.Row(table.Row(row));
    format.End();
}

}  // namespace

void PrintMessage(OutBuffer& out, std::FILE* errors, std::string_view message) {
    out.Flush();
    std::fprintf(errors, "velkor-dump: %.*s\n", static_cast<int>(message.size()), message.data());
    std::fflush(errors);
}

int RunDump(const DumpOptions& options, OutBuffer& out, std::FILE* errors) {
    FailureLog log(out, errors);
    if (options.writeHex) {
        Replay replay(options.captures.front(), RegionalSettingsFromLocale());
        log.Note(replay.Start());
        log.Note(replay.Open());
        WriteHex(replay, out, log);
    } else {
        const Output output = MakeOutput(options.format, out);
        if (const auto* replay = std::get_if<std::unique_ptr<ReplayFormat>>(&output)) {
            ShowReplay(options, **replay, log);
        } else {
            WriteTable(options, *std::get<std::unique_ptr<TableFormat>>(output), log);
        }
    }
    out.Flush();
    return log.Failed() ? kExitFailure : kExitOk;
}

int DumpMain(std::span<const std::string_view> args, int outFd, std::FILE* errors) {
    DumpOptions options;
    try {
        options = ParseArguments(args);
        if (options.submit && !options.help) ResolveSubmission(*options.submit);
    } catch (const UsageError& error) {
        std::fprintf(errors, "velkor-dump: %s\n%sTry 'velkor-dump --help'.\n", error.what(),
                     kSynopsis);
        return kExitUsage;
    }
    // What fails outside the window's commands (the output itself, or memory
    // running out) is reported as the window's failures are.
    const auto fail = [errors](const Failure& failure) {
        std::fprintf(errors, "velkor-dump: %s\n", MessageBoxText(failure.what()).c_str());
        return kExitFailure;
    };
    // Never waits for its reader: the recording goes first.
    if (options.listen) return RunListen(options, outFd, errors);
    try {
        OutBuffer out(WriteAllTo(outFd, "standard output"));
        if (options.help) {
            out.Append(kSynopsis);
            out.Append(kOptionsHelp);
            out.Flush();
            return kExitOk;
        }
        return options.submit ? RunSubmit(options, out, errors) : RunDump(options, out, errors);
    } catch (const OutputError& failure) {  // said in plain words, not as the window says
        std::fprintf(errors, "velkor-dump: %s\n", failure.what());
        return kExitFailure;
    } catch (const Failure& failure) {
        return fail(failure);
    } catch (const std::bad_alloc&) {
        return fail(OutOfMemory());
    } catch (const std::exception& fault) {  // a fault of ours: still no abort
        std::fprintf(errors, "velkor-dump: %s\n", fault.what());
        return kExitFailure;
    }
}

}  // namespace velkor
