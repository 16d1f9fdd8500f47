#include "dump.h"

#include <new>
#include <string>

#include "cp1252.h"
#include "failure.h"
#include "formats.h"
#include "replay.h"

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
        out_.Flush();
        std::fprintf(errors_, "velkor-dump: %s\n", DisplayTextToUtf8(message).c_str());
    }
    bool Failed() const { return failed_; }

  private:
    OutBuffer& out_;
    std::FILE* errors_;
    bool failed_ = false;
};

std::string Trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

void WriteHex(Replay& replay, OutBuffer& out, FailureLog& log) {
    const bool openFailed = log.Failed();
    const TForm1& form = replay.Form();
    if (!form.Writehexfile1.Enabled()) {
        // The Open said why in Label5 when it did not fail.
        const bool labelSays = !openFailed && form.Label5.Visible();
        log.Print(labelSays ? "no .HEX file written: " + Trimmed(form.Label5.Text())
                            : "no .HEX file written");
        return;
    }
    const Reported reported = replay.WriteHex();
    log.Note(reported);
    if (reported) return;
    out.Append(DisplayTextToUtf8(form.Edit1.Text()));  // " Writing NAME.HEX"
    out.Append('\n');
}

void Dump(Replay& replay, Format& format, FailureLog& log) {
    const TForm1& form = replay.Form();
    Reported reported = replay.Open();
    log.Note(reported);
    format.Shown(DumpEvent::Open, form, reported);
    if (format.StepsThroughFrames()) {
        for (std::int32_t click = 1; click < form.Frames.FrameCount && form.UpDown1.Visible();
             ++click) {
            reported = replay.StepUp();
            log.Note(reported);
            format.Shown(DumpEvent::Step, form, reported);
        }
    }
    format.Finished(form);
}

}  // namespace

int RunDump(const DumpOptions& options, OutBuffer& out, std::FILE* errors) {
    FailureLog log(out, errors);
    Replay replay(options.capture, RegionalSettingsFromLocale());
    log.Note(replay.Start());
    if (options.writeHex) {
        log.Note(replay.Open());
        WriteHex(replay, out, log);
    } else {
        Dump(replay, *MakeFormat(options.format, out), log);
    }
    out.Flush();
    return log.Failed() ? kExitFailure : kExitOk;
}

int DumpMain(std::span<const std::string_view> args, int outFd, std::FILE* errors) {
    DumpOptions options;
    try {
        options = ParseArguments(args);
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
    try {
        OutBuffer out(outFd);
        if (options.help) {
            out.Append(kSynopsis);
            out.Append(kOptionsHelp);
            out.Flush();
            return kExitOk;
        }
        return RunDump(options, out, errors);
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
