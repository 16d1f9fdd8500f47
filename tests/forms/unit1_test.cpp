// SPDX-License-Identifier: GPL-3.0-or-later
#include "Unit1.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <tuple>

#include "datetime.h"
#include "fixtures.h"
#include "guard.h"
#include "locales.h"
#include "satframes.h"

namespace velkor {
namespace {

using test::Beacon;
using test::BeaconBytes;
using test::BeaconFrame;
using test::ByteVector;
using test::DataFrame;
using test::Hex;
using test::Join;
using test::OtherStationFrame;
using test::StampFrame;
using test::TextStampFrame;

// The platform around the window, with the Open dialog's answer injected.
class FakeHost : public TForm1Host {
  public:
    // Given to each Open dialog until a test changes it; nullopt stands for a cancelled dialog.
    std::optional<std::string> answer;
    std::vector<std::string> filters;
    int repaints = 0, helps = 0, abouts = 0, closes = 0;

    std::optional<std::string> OpenDialogExecute(const std::string& filter) override {
        // Recorded before the answer is given, so a cancelled dialog leaves its filter here too.
        filters.push_back(filter);
        return answer;
    }
    void Repaint() override { ++repaints; }
    void ShowHelp() override { ++helps; }
    void ShowAbout() override { ++abouts; }
    void CloseMain() override { ++closes; }
};

// A set drops order and duplicates, so comparing two of them asks only which controls are visible.
// Stacking order has a test of its own.
std::set<std::string> Names(const std::string& spaceSeparated) {
    std::istringstream in(spaceSeparated);
    std::set<std::string> names;
    for (std::string name; in >> name;) names.insert(name);
    return names;
}

// Each byte as two hex digits and a blank, written out here independently.
std::string HexText(const ByteVector& bytes, std::size_t first = 0, std::size_t count = 64) {
    std::string text;
    // Two digits, the blank and the terminating null fill the four chars exactly.
    char digits[4];
    // Ends at the end of the bytes or after count of them, whichever comes first. A start beyond
    // the end gives an empty text, so the second hex line of a 25-byte frame, asked for from byte
    // 32, is "".
    for (std::size_t i = first; i < bytes.size() && i < first + count; ++i) {
        std::snprintf(digits, sizeof digits, "%02X ", bytes[i]);
        text += digits;
    }
    return text;
}

// This and the constants below name the controls visible in each view of the window. This one is
// the view that apaga leaves and that a cancelled Open ends in.
const std::string kCleared = "Edit1 Image1";
// The view left standing when the file cannot be opened or its reading fails: the controls are
// already shown, but no frame has been decoded into them.
const std::string kReading =
    "Edit1 Image1 UpDown1 Label1 Label4 Label5 Label6 Label7 Label8 Label9 Label13 Label14 "
    "Label20 Bevel1 Bevel2";
const std::string kMessage = "Edit1 Label5";
// With a single frame there is nothing to select, so UpDown1, Label1 and Label2 are absent here
// and added in kType1.
const std::string kType1OneFrame =
    "Edit1 Label4 Label20 Bevel1 Label14 Label5 Label15 Label16 Label17 Label18 Bevel2 Label13 "
    "Label3 Label6 Label7 Label8 Label9 Label10 Label11 Label12 Label19 Label21 Label22 Label23 "
    "Label24 Label25 Label26 Label27 Label28 Label29 Label30 Bevel3 Label33 Label31 Label32";
// Built from the constant above, which must stay defined first: strings at namespace scope in one
// file are initialised in the order of their definitions.
const std::string kType1 = kType1OneFrame + " UpDown1 Label1 Label2";
const std::string kNotImplementedAtOpen =
    "Edit1 UpDown1 Label1 Label2 Label4 Label20 Bevel1 Label14 Label5 Bevel2 Label13 Label7 "
    "Bevel3 Label33 Label31 Label32";
// After a step from a type-1 frame the header labels 15 to 18 are visible as well. When the first
// frame of a capture is of another type they are not.
const std::string kNotImplemented = kNotImplementedAtOpen + " Label15 Label16 Label17 Label18";

// GoogleTest builds a new fixture for each test, so no frames, texts or files carry over from one
// test to the next.
class MainWindow : public ::testing::Test {
  protected:
    MainWindow() {
        // Has to come before the assignment to StartDir, because FormShow sets that field to the
        // current folder and would overwrite the scratch folder.
        form.FormShow();
        // As if the program had been started in the scratch folder.
        form.StartDir = dir.Path().string();
    }

    // Runs a command as the event loop does: the message box text, or "".
    std::string Run(const std::function<void()>& command) {
        std::string box;
        // The result of RunGuarded is dropped: the box stays empty unless a failure was reported,
        // so "" is how the tests below recognise success.
        RunGuarded(command, [&](const std::string& text) { box = text; });
        return box;
    }
    std::string OpenPath(std::optional<std::string> path) {
        // The answer stays set after the click; a later dialog gets the same path unless the test
        // goes through OpenPath again.
        host.answer = std::move(path);
        return Run([&] { form.OpenKSSfile1.Click(); });
    }
    // Calls that leave the name out share one path, so a second capture in the same test also has
    // the same export path, pass1.HEX.
    std::string Open(const ByteVector& capture, const std::string& name = "pass1.kss") {
        return OpenPath(dir.Write(name, capture));
    }
    std::string Step(UpDownButton button = UpDownButton::Up) {
        // Whether the selector moved is not passed on: a step refused at either end also gives "".
        // Tests that need to know call UpDown1.Click themselves and look at its result.
        return Run([&] { form.UpDown1.Click(button); });
    }
    std::string Write() {
        return Run([&] { form.Writehexfile1.Click(); });
    }

    std::set<std::string> Visible() const {
        std::set<std::string> names;
        for (const Control* control : form.Controls()) {
            if (control->Visible()) names.insert(control->Name());
        }
        return names;
    }
    // Every control's name, visibility and text: what the window shows.
    std::vector<std::tuple<std::string, bool, std::string>> Snapshot() const {
        // Entries follow the order of form.Controls(), so two snapshots of one form can be
        // compared index by index.
        std::vector<std::tuple<std::string, bool, std::string>> all;
        for (const Control* control : form.Controls()) {
            // The cast gives null for a control of another kind. One that is neither a label nor
            // an edit box, such as a bevel, is recorded with an empty text.
            const auto* label = dynamic_cast<const Label*>(control);
            const auto* edit = dynamic_cast<const Edit*>(control);
            all.emplace_back(control->Name(), control->Visible(),
                             label  ? label->Text()
                             : edit ? edit->Text()
                                    : "");
        }
        return all;
    }
    // The expected text for a numeric stamp. It takes whole seconds and formats them with the
    // form's own settings, so it does not depend on a date format written out here.
    std::string RxDate(std::int64_t seconds) const {
        return "RX date: " + DateTimeText(UnixDateTime(seconds), form.Settings()) + " UTC";
    }

    // The order of these members matters: they are constructed from top to bottom and destroyed in
    // reverse. The form is built on the host and calls it on later clicks, so the host must come
    // first.
    FakeHost host;
    test::TempDir dir;
    TForm1 form{host, RegionalSettings{}};
};

Beacon OfType(int messageType, std::uint16_t frameNumber = 1) {
    // The fields not set here keep the defaults of Beacon. The type is stored in one byte, so the
    // argument must lie between 0 and 255.
    Beacon beacon;
    beacon.messageType = static_cast<std::uint8_t>(messageType);
    beacon.frameNumber = frameNumber;
    return beacon;
}

// The count must not exceed the size of bytes, or the end iterator would point past the vector.
// Tests use this to cut a beacon short at a chosen field.
ByteVector FirstBytes(const ByteVector& bytes, std::size_t count) {
    return ByteVector(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(count));
}

// --- Start-up, layout, menu ---------------------------------------------------

TEST_F(MainWindow, ControlsStandInTheDesignedStackingOrder) {
    std::string order;
    // Each name is followed by a blank, the last one too, which is why the expected text ends in
    // one.
    for (const Control* control : form.Controls()) order += control->Name() + " ";
    EXPECT_EQ(order,
              "Bevel3 Bevel2 Bevel1 Label4 Label1 Label2 Label3 Image1 Label5 Label7 Label9 Label8 "
              "Label10 Label11 Label20 Label12 Label6 Label13 Label14 Label15 Label16 Label17 "
              "Label18 Label19 Label21 Label22 Label23 Label24 Label25 Label26 Label27 Label28 "
              "Label29 Label30 Label31 Label32 Label33 Edit1 UpDown1 ");
}

TEST(MainWindowDesign, LabelsCarryTheirDesignedCaptionsAndOnlyEditAndImageShowAtFirst) {
    FakeHost host;
    // Built without the fixture, so FormShow has not run and the checks see the controls just as
    // the constructor leaves them.
    TForm1 form(host, RegionalSettings{});
    const std::map<int, std::string> captions = {
        {1, "0"},      {2, "Choose the frame to be decoded:"}, {4, "label4"}, {13, "Decoded data"},
        {14, "AX.25"}, {33, "KISS decoded HEX data"}};
    for (int n = 1; n <= 33; ++n) {
        const Label& label = form.LabelNumber(n);
        EXPECT_EQ(label.Name(), "Label" + std::to_string(n));
        const auto caption = captions.find(n);
        // A label missing from the map must carry its own name as caption: number 3 shows
        // "Label3". Number 4 is listed because its caption starts with a small letter.
        EXPECT_EQ(label.Text(), caption != captions.end() ? caption->second : label.Name());
    }
    // Label numbers run from 1 to 33, and the first one beyond them is refused with an exception.
    EXPECT_THROW(form.LabelNumber(34), std::out_of_range);
    std::set<std::string> visible;
    for (const Control* control : form.Controls()) {
        if (control->Visible()) visible.insert(control->Name());
    }
    EXPECT_EQ(visible, Names(kCleared));
    EXPECT_EQ(form.UpDown1.Min(), 1);
    EXPECT_EQ(form.UpDown1.Max(), 100);
    EXPECT_EQ(form.UpDown1.Position(), 1);
}

TEST_F(MainWindow, StartsInTheClearedViewWithAnEmptyFileNameAndTheCurrentFolder) {
    EXPECT_EQ(Visible(), Names(kCleared));
    EXPECT_EQ(form.Edit1.Text(), "");
    // The fixture has replaced the StartDir of its own form, so the folder that FormShow picks can
    // only be seen on a second one.
    TForm1 fresh(host, RegionalSettings{});
    fresh.FormShow();
    EXPECT_EQ(fresh.StartDir, std::filesystem::current_path().string());
    EXPECT_EQ(fresh.Frames.FrameCount, 0);
}

TEST_F(MainWindow, MenuHasItsCaptionsAndOnlyWriteStartsDisabled) {
    struct Item {
        // A reference, so the loop looks at the form's own items in their present state.
        const MenuItem& item;
        const char* caption;
        bool enabled;
    };
    const Item items[] = {{form.File1, " File", true},
                          {form.OpenKSSfile1, "Open .KSS file", true},
                          {form.Writehexfile1, "Write .HEX file", false},
                          {form.Exit1, "Exit", true},
                          {form.help, " Help", true},
                          {form.About1, " About", true}};
    for (const Item& i : items) {
        SCOPED_TRACE(i.item.Name());
        EXPECT_EQ(i.item.Caption(), i.caption);
        EXPECT_EQ(i.item.Enabled(), i.enabled);
    }
}

TEST_F(MainWindow, HelpAboutAndExitGoToTheHost) {
    form.help.Click();
    form.About1.Click();
    // Clicked twice so that the expected counts differ: if Help and About were exchanged, the
    // checks would fail.
    form.About1.Click();
    form.Exit1.Click();
    EXPECT_EQ(host.helps, 1);
    EXPECT_EQ(host.abouts, 2);
    EXPECT_EQ(host.closes, 1);
}

TEST_F(MainWindow, ApagaHidesEveryResultAndChangesNoText) {
    // Two frames are used so that the selector and its labels are visible too and have to be
    // hidden again.
    ASSERT_EQ(Open(Join({BeaconFrame(OfType(1)), BeaconFrame(OfType(1, 2))})), "");
    const auto before = Snapshot();
    form.apaga();
    EXPECT_EQ(Visible(), Names(kCleared));
    const auto after = Snapshot();
    // Only the texts, the third element of each entry, are compared; visibility is meant to
    // differ. The name is printed to show which control changed.
    for (std::size_t i = 0; i < before.size(); ++i) {
        EXPECT_EQ(std::get<2>(after[i]), std::get<2>(before[i])) << std::get<0>(before[i]);
    }
    // Hiding touches the display alone: the frames stay loaded and can still be exported.
    EXPECT_TRUE(form.Writehexfile1.Enabled());
    EXPECT_EQ(form.Frames.FrameCount, 2);
}

// --- Open -------------------------------------------------------------------

TEST_F(MainWindow, OpenAsksWithTheKissFilterAndCancellingKeepsTheClearedView) {
    EXPECT_EQ(OpenPath(std::nullopt), "");
    EXPECT_EQ(host.filters, std::vector<std::string>{"Kiss files (*.kss)|*.KSS"});
    EXPECT_EQ(Visible(), Names(kCleared));
    // Cancelling asks for no repaint, whereas opening a file with one frame asks for exactly one.
    EXPECT_EQ(host.repaints, 0);
}

TEST_F(MainWindow, CancellingAfterAFileKeepsItLoadedAndItsPath) {
    const std::string path = dir.Write("pass1.kss", BeaconFrame(OfType(1)));
    ASSERT_EQ(OpenPath(path), "");
    const std::string hexPath = form.HexPath;
    EXPECT_EQ(OpenPath(std::nullopt), "");
    // The results are hidden although the file is still loaded: the view is cleared even when the
    // dialog brings no new file, while the path, frames and export command stay.
    EXPECT_EQ(Visible(), Names(kCleared));
    EXPECT_EQ(form.Edit1.Text(), path);
    EXPECT_EQ(form.Frames.FrameCount, 1);
    EXPECT_EQ(form.HexPath, hexPath);
    EXPECT_TRUE(form.Writehexfile1.Enabled());
}

TEST_F(MainWindow, OneSatelliteFrameShowsTheType1ViewWithoutSelector) {
    const std::string path = dir.Write("pass1.kss", BeaconFrame(OfType(1)));
    EXPECT_EQ(OpenPath(path), "");
    EXPECT_EQ(Visible(), Names(kType1OneFrame));
    EXPECT_EQ(form.Edit1.Text(), path);
    EXPECT_EQ(form.Label4.Text(), " This file contains  1  frame");
    EXPECT_EQ(form.Label5.Text(), "from:  SPRKD1      to:  CQ    ");
    EXPECT_EQ(form.Label20.Text(), "");
    EXPECT_EQ(form.CurrentFrame, 1);
    EXPECT_TRUE(form.Writehexfile1.Enabled());
    EXPECT_EQ(host.repaints, 1);
}

TEST_F(MainWindow, SeveralFramesShowFrameOneWithTheSelectorAtOne) {
    ASSERT_EQ(Open(Join({BeaconFrame(OfType(1)), BeaconFrame(OfType(2, 2)), OtherStationFrame(),
                         BeaconFrame(OfType(1, 3))})),
              "");
    EXPECT_EQ(Visible(), Names(kType1));
    // Four frames went in, but the one from the other station is not counted. The selector
    // therefore runs over satellite frames only.
    EXPECT_EQ(form.Label4.Text(), " This file contains  3  frames");
    EXPECT_EQ(form.Label1.Text(), "1");
    EXPECT_EQ(form.UpDown1.Position(), 1);
    EXPECT_EQ(form.UpDown1.Max(), 100);  // set by the first step, not by the Open
    EXPECT_EQ(form.Label3.Text(), " Frame number:      1");
}

TEST_F(MainWindow, EmptyFileGivesTheMessageViewWithItsPath) {
    // A good capture is loaded first so that the checks below prove its frames were discarded and
    // the export command was switched off again.
    ASSERT_EQ(Open(BeaconFrame(OfType(1))), "");
    const std::string path = dir.Write("empty.kss", {});
    EXPECT_EQ(OpenPath(path), "");
    EXPECT_EQ(Visible(), Names(kMessage));
    EXPECT_EQ(form.Label5.Text(), path + "   is not a valid file !");
    EXPECT_EQ(form.Frames.FrameCount, 0);
    EXPECT_EQ(form.Frames.SatFrames.Size(), 0u);
    // The export path follows the new file even though there is nothing to export, which is why
    // the command has to be disabled.
    EXPECT_EQ(form.HexPath, form.StartDir + "/empty.HEX");
    EXPECT_FALSE(form.Writehexfile1.Enabled());
}

TEST_F(MainWindow, FileWithoutSatelliteFramesGivesTheMessageView) {
    ASSERT_EQ(Open(BeaconFrame(OfType(1))), "");
    EXPECT_EQ(Open(Join({OtherStationFrame(), TextStampFrame("2024-09-04 12:00:00.500 UTC")}),
                   "other.kss"),
              "");
    EXPECT_EQ(Visible(), Names(kMessage));
    EXPECT_EQ(form.Label5.Text(), "  This KSS file is not from VELKOR !  ");
    // The stamp is filed although no satellite frame came with it, so this message depends on the
    // count of satellite frames and not on the capture being empty.
    EXPECT_EQ(form.Frames.StampFrames.Size(), 1u);
    EXPECT_EQ(form.HexPath, form.StartDir + "/other.HEX");
    EXPECT_FALSE(form.Writehexfile1.Enabled());
}

TEST_F(MainWindow, MissingFileLeavesTheReadingViewAndTheEarlierCaptureLoaded) {
    ASSERT_EQ(Open(Join({BeaconFrame(OfType(1)), BeaconFrame(OfType(1, 2))})), "");
    const std::string hexPath = form.HexPath;
    const std::string missing = dir.File("missing.kss");
    EXPECT_EQ(OpenPath(missing), "File not found.");
    // The view and the file name box change before the file is opened, so both already belong to
    // the missing file. The frames, the export path and the command still belong to the earlier
    // capture.
    EXPECT_EQ(Visible(), Names(kReading));
    EXPECT_EQ(form.Edit1.Text(), missing);
    EXPECT_EQ(form.Label20.Text(), "");
    EXPECT_EQ(form.Frames.FrameCount, 2);
    EXPECT_EQ(form.Frames.DecodedFrames.Size(), 2u);
    EXPECT_EQ(form.HexPath, hexPath);
    EXPECT_TRUE(form.Writehexfile1.Enabled());
}

// A sparse file: its length costs no disk.
// A capture larger than the memory there is fails at once, before anything
// is read, and the window goes on with the capture it had.
TEST_F(MainWindow, CaptureLargerThanTheMemoryFailsAsAFailedOpenDoes) {
    ASSERT_EQ(Open(Join({BeaconFrame(OfType(1)), BeaconFrame(OfType(1, 2))})), "");
    const std::string hexPath = form.HexPath;
    // 64 shifted left by 30 is 64 GiB, which must be more than the machine running the test can
    // offer. The 64-bit type is needed because the value does not fit in 32 bits.
    const std::string huge = dir.Sparse("huge.kss", std::uint64_t{64} << 30);
    EXPECT_EQ(OpenPath(huge), "Out of memory.");
    EXPECT_EQ(Visible(), Names(kReading));
    EXPECT_EQ(form.Edit1.Text(), huge);
    EXPECT_EQ(form.Frames.FrameCount, 2);
    EXPECT_EQ(form.HexPath, hexPath);
    EXPECT_TRUE(form.Writehexfile1.Enabled());
    // The old capture must still be usable and not merely counted: stepping reaches its second
    // frame, and a later Open replaces it normally.
    EXPECT_EQ(Step(), "");
    EXPECT_EQ(form.Label3.Text(), " Frame number:      2");
    EXPECT_EQ(Open(BeaconFrame(OfType(1, 3))), "");
    EXPECT_EQ(form.Label3.Text(), " Frame number:      3");
}

// Bytes of address space the process uses now.
std::uint64_t AddressSpaceInUse() {
    std::ifstream statm("/proc/self/statm");
    std::uint64_t pages = 0;
    // The first number in statm is the total size of the process in pages, hence the
    // multiplication by the page size. If the file cannot be read, pages stays 0.
    statm >> pages;
    return pages * static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
}

// Runs `texts` in a child process whose address space may grow by `more`
// bytes only: allocations then fail as they would on a machine without
// memory to spare. Gives what the child returned.
std::string UnderMemoryLimit(std::uint64_t more, const std::function<std::string()>& texts) {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) return "no pipe";
    // The child gets its own copy of the form and the host. The limit and whatever the commands
    // change in the window end with it, and only the returned text comes back through the pipe.
    const pid_t child = fork();
    if (child == 0) {
        close(pipeEnds[0]);
        // Measured in the child just before the limit is set, and used for both the soft and the
        // hard limit.
        const rlimit limit{AddressSpaceInUse() + more, AddressSpaceInUse() + more};
        const std::string result = setrlimit(RLIMIT_AS, &limit) == 0 ? texts() : "no limit";
        const bool written =
            write(pipeEnds[1], result.data(), result.size()) == static_cast<ssize_t>(result.size());
        // Leaves at once, without running destructors or flushing inherited buffers. Returning
        // instead would let the child go on with the rest of the test as a second copy of it.
        _exit(written ? 0 : 1);
    }
    // The parent must give up its own copy of the writing end. A pipe reports its end only when no
    // writer is left, so the loop below would otherwise wait for ever.
    close(pipeEnds[1]);
    std::string result;
    char buffer[256];
    // A read gives 0 once the child has closed its end, and a negative value on an error; either
    // one ends the loop. Longer results arrive in pieces of up to 256 bytes.
    for (ssize_t got; (got = read(pipeEnds[0], buffer, sizeof buffer)) > 0;) {
        result.append(buffer, static_cast<std::size_t>(got));
    }
    close(pipeEnds[0]);
    int status = 0;
    // Collects the finished child so that it does not remain as a zombie. It comes after the
    // reading, because a child blocked on a full pipe would never end.
    waitpid(child, &status, 0);
    return result;
}

// Memory that runs out while the capture is read (here a limit on the
// address space; the capture is small enough to pass the check at the start)
// gives the same failure, gives the part loaded back, and leaves the window usable.
TEST_F(MainWindow, MemoryRunningOutWhileReadingIsAFailureAndTheWindowGoesOn) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer ends the program where an allocation would fail";
#endif
    // One frame of a gibibyte of zeros, which is never closed.
    const std::string huge = dir.Sparse("huge.kss", std::uint64_t{1} << 30);
    // The child may grow by 64 MiB while the one frame in the file needs a gibibyte, so reading
    // must fail partway.
    const std::string shown = UnderMemoryLimit(std::uint64_t{64} << 20, [&] {
        std::string texts = OpenPath(huge) + "|";
        texts += std::to_string(form.Frames.FrameCount) + "|";
        texts += form.Writehexfile1.Enabled() ? "write|" : "no write|";
        texts += Open(BeaconFrame(OfType(1, 3))) + "|" + form.Label3.Text();
        return texts;
    });
    // The parts are the message, the number of frames, the state of the export command, the
    // message of the second Open and its frame number. The two bars in a row enclose the empty
    // message of the Open that succeeds.
    EXPECT_EQ(shown,
              "Out of memory.|0|no write||"
              " Frame number:      3");
}

TEST_F(MainWindow, ReadingFailureAtTheFirstOpenKeepsTheDesignedCaptions) {
    // The single byte after two whole frames makes the reader run past the end of the file. By
    // then both frames are filed, but nothing has been decoded.
    const ByteVector capture = Join({BeaconFrame(OfType(1)), BeaconFrame(OfType(1, 2)), {0x0D}});
    EXPECT_EQ(Open(capture), "Read beyond end of file.");
    EXPECT_EQ(Visible(), Names(kReading));
    // Label4 holds the bare count while reading goes on. The sentence " This file contains"
    // replaces it only after the first frame has been decoded.
    EXPECT_EQ(form.Label4.Text(), "2");
    for (int n : {5, 6, 7, 8, 9}) {
        EXPECT_EQ(form.LabelNumber(n).Text(), "Label" + std::to_string(n)) << "Label" << n;
    }
    EXPECT_EQ(form.Frames.FrameCount, 2);
    EXPECT_EQ(form.Frames.DecodedFrames.Size(), 0u);
    // Here the file could be opened, so the export path already names it. A file that cannot be
    // opened leaves the old path in place.
    EXPECT_EQ(form.HexPath, form.StartDir + "/pass1.HEX");
    EXPECT_EQ(form.CurrentFrame, 0);
    // Nothing usable was loaded, so there is nothing to export.
    EXPECT_FALSE(form.Writehexfile1.Enabled());
    // Every step now finds no frame.
    EXPECT_EQ(Step(), "'$' is not a valid integer value.");
    // The selector moves and its number is shown before the decoder fails for want of a frame.
    EXPECT_EQ(form.Label1.Text(), "2");
}

TEST_F(MainWindow, ReadingFailureShowsTheCountOfSatelliteFramesFiledSoFar) {
    EXPECT_EQ(Open({0xC0}), "Read beyond end of file.");  // no frame was delivered
    // The count is written when a frame is delivered. Nothing was delivered here, so the designed
    // caption remains; in the next capture the other station's frame is delivered and sets it to
    // 0.
    EXPECT_EQ(form.Label4.Text(), "label4");
    EXPECT_EQ(Open(Join({OtherStationFrame(), {0x0D}})), "Read beyond end of file.");
    EXPECT_EQ(form.Label4.Text(), "0");
    EXPECT_EQ(form.Frames.FrameCount, 0);
}

TEST_F(MainWindow, FirstFrameTooShortForItsCallSignsStopsBeforeTheSummary) {
    // Destination address and the five bytes of the satellite's prefix: 12 bytes.
    const ByteVector shortFrame = Join({test::Ax25Address("CQ", 0x60), Hex("A6 A0 A4 96 88")});
    EXPECT_EQ(Open(DataFrame(shortFrame)), "'$' is not a valid integer value.");
    // The reading view without UpDown1 and Label1, since there is only one frame to choose.
    EXPECT_EQ(Visible(), Names("Edit1 Image1 Label4 Label5 Label6 Label7 Label8 Label9 Label13 "
                               "Label14 Label20 Bevel1 Bevel2"));
    EXPECT_EQ(form.Label5.Text(), "Label5");
    EXPECT_EQ(form.Label4.Text(), "1");
    EXPECT_EQ(form.Frames.FrameCount, 1);
    EXPECT_EQ(form.Frames.DecodedFrames.Size(), 1u);
    // Decoding stopped before the frame became the current one, though it is counted and the
    // export command is already enabled.
    EXPECT_EQ(form.CurrentFrame, 0);
    EXPECT_TRUE(form.Writehexfile1.Enabled());
}

TEST_F(MainWindow, FirstFrameOfAnotherTypeGetsTheNotImplementedViewAtOpen) {
    const ByteVector frame = BeaconBytes(OfType(2));
    ASSERT_EQ(Open(Join({DataFrame(frame), BeaconFrame(OfType(1, 2))})), "");
    EXPECT_EQ(Visible(), Names(kNotImplementedAtOpen));
    EXPECT_EQ(form.Label7.Text(), " Message type:  2      Decoding not implemented.");
    EXPECT_EQ(form.Label31.Text(), HexText(frame, 0, 32));
    EXPECT_EQ(form.Label32.Text(), HexText(frame, 32, 32));
    // Labels 15 to 18 are filled by the type-1 decoder alone. None has run yet, so the designed
    // caption is still there.
    EXPECT_EQ(form.Label15.Text(), "Label15");
    EXPECT_TRUE(form.Writehexfile1.Enabled());
    EXPECT_EQ(form.UpDown1.Max(), 100);
}

TEST_F(MainWindow, FirstFrameWithoutAMessageTypeGoesToTheDecoderWhichReportsIt) {
    // 20 bytes end before the message type; the 25 bytes used in a later test are enough to
    // include it.
    const ByteVector frame = FirstBytes(BeaconBytes(OfType(1)), 20);
    EXPECT_EQ(Open(DataFrame(frame)), "'$' is not a valid integer value.");
    // The hex dump is written before any field is decoded, so it shows the frame even when
    // decoding fails.
    EXPECT_EQ(form.Label31.Text(), HexText(frame));
    EXPECT_EQ(form.Label32.Text(), "");
    EXPECT_TRUE(form.Label31.Visible());
    EXPECT_EQ(form.Label9.Text(), "Label9");
    EXPECT_EQ(form.Label15.Text(), "Label15");
    EXPECT_FALSE(form.Label15.Visible());
}

TEST_F(MainWindow, HexPathIsTheStartFolderAndTheNameWithItsLastExtensionReplaced) {
    // Only the part after the last dot is replaced, so a.b.kss keeps its first dot. A name without
    // a dot gets the extension added, and the new extension is in capitals whatever the old one
    // was.
    const std::pair<const char*, const char*> cases[] = {{"pass1.kss", "pass1.HEX"},
                                                         {"a.b.kss", "a.b.HEX"},
                                                         {"log", "log.HEX"},
                                                         {"PASS2.KSS", "PASS2.HEX"}};
    test::TempDir captures;  // another folder: the export never goes beside the capture
    for (const auto& [name, hexName] : cases) {
        SCOPED_TRACE(name);
        // An empty capture is enough, because the export path is set even when the file turns out
        // not to be valid.
        EXPECT_EQ(OpenPath(captures.Write(name, {})), "");
        EXPECT_EQ(form.HexPath, dir.Path().string() + "/" + hexName);
    }
}

// --- Decoding a type-1 frame ------------------------------------------------

TEST_F(MainWindow, Type1FrameFillsEveryLabelWithItsFieldText) {
    Beacon beacon;
    beacon.frameNumber = 12345;
    beacon.satelliteTime = 1725451200;
    // The words follow the order of labels 10 to 12, 19 and 21 to 29. Most are signed: FF38 is
    // -200 and shows as -20.0, 8000 is -32768 and shows as -3276.8, and 40000 becomes 40000 -
    // 65536 = -25536. The bus voltage is unsigned, so FFFF reads 65.535 V there but -1 mA in the
    // current after it.
    beacon.words = {25, 0xFF38, 0, 100, 0x8000, 150, 0xFFFF, 0xFFFF, 40000, 1200, 0xFFFF, 300, 7};
    const ByteVector frame = BeaconBytes(beacon);
    ASSERT_EQ(Open(DataFrame(frame)), "");
    // Numbers are padded on the left, so 12345 here and 1 in other tests end in the same column.
    // The degree sign is the single byte B0. Its literal is split before the C because a hex
    // escape takes in all hex digits that follow, and C is one.
    const std::pair<int, std::string> expected[] = {
        {15, "dest_ssid: 60"},
        {16, "src_ssid: 61"},
        {17, "ctl: 03"},
        {18, "pid: F0"},
        {6, " Call sign: VELKOR"},
        {3, " Frame number:  12345"},
        {7, " Message type:  1"},
        {8, " Transmission power: 1 W"},
        {9, " Satellite time: " + DateTimeText(UnixDateTime(1725451200), form.Settings()) + " UTC"},
        {10,
         " OBC temperature:  2.5 \xB0"
         "C"},
        {11,
         " Battery temperature: -20.0 \xB0"
         "C"},
        {12,
         " External temperature:  0.0 \xB0"
         "C"},
        {19,
         " Base plate temperature: 10.0 \xB0"
         "C"},
        {21,
         " Solar panel temperature: -3276.8 \xB0"
         "C"},
        {22,
         " Radiation: 1.50 \xB5"
         "Sv/h"},
        {23, " Bus voltage: 65.535 V"},
        {24, " Bus current:    -1 mA"},
        {25, " Battery maximum capacity: -25536 mAh"},
        {26, " Battery remaining capacity:  1200 mAh"},
        {27, " Solar bus voltage: -0.001 V"},
        {28, " Solar bus current:   300 mA"},
        {29, " Boot counter:     7"},
        {30, " Checksum: A5 HEX"},
        {31, HexText(frame, 0, 32)},
        {32, HexText(frame, 32, 32)},
    };
    for (const auto& [n, text] : expected) EXPECT_EQ(form.LabelNumber(n).Text(), text) << n;
}

TEST_F(MainWindow, PowerByteOtherThanZeroIsOneHundredMilliwatts) {
    Beacon beacon;
    // The default beacon shows 1 W in the test above, so this value covers the other outcome.
    beacon.power = 0xFF;
    ASSERT_EQ(Open(BeaconFrame(beacon)), "");
    EXPECT_EQ(form.Label8.Text(), " Transmission power: 100 mW");
}

// --- The selector -----------------------------------------------------------

TEST_F(MainWindow, StepsDispatchOnTheMessageTypeAndStopAtEitherEnd) {
    Beacon first = OfType(1);
    // Differs from the default 60, so that the header text seen later can be traced to this frame.
    first.destSsid = 0x62;
    const ByteVector second = BeaconBytes(OfType(200, 2));
    ASSERT_EQ(Open(Join({BeaconFrame(first), DataFrame(second), BeaconFrame(OfType(1, 3))})), "");
    // The selector already stands at 1, so the click is refused and returns false.
    EXPECT_FALSE(form.UpDown1.Click(UpDownButton::Down));

    EXPECT_EQ(Step(), "");
    // The first step lowers the maximum from the designed 100 to the number of frames, which is
    // what makes the Up click on frame 3 fail below.
    EXPECT_EQ(form.UpDown1.Max(), 3);
    EXPECT_EQ(form.CurrentFrame, 2);
    EXPECT_EQ(form.Label1.Text(), "2");
    EXPECT_EQ(Visible(), Names(kNotImplemented));
    EXPECT_EQ(form.Label7.Text(), " Message type: 200      Decoding not implemented.");
    EXPECT_EQ(form.Label15.Text(), "dest_ssid: 62");  // the header of the last type-1 decode
    EXPECT_EQ(form.Label31.Text(), HexText(second, 0, 32));
    // A step disables the export, and going on to a type-1 frame does not bring it back; only
    // another Open does.
    EXPECT_FALSE(form.Writehexfile1.Enabled());

    EXPECT_EQ(Step(), "");
    EXPECT_EQ(Visible(), Names(kType1));
    EXPECT_EQ(form.Label3.Text(), " Frame number:      3");
    EXPECT_EQ(form.Label7.Text(), " Message type:  1");
    EXPECT_FALSE(form.Writehexfile1.Enabled());

    EXPECT_FALSE(form.UpDown1.Click(UpDownButton::Up));
    EXPECT_EQ(form.CurrentFrame, 3);
    EXPECT_EQ(Step(UpDownButton::Down), "");
    EXPECT_EQ(form.CurrentFrame, 2);
}

TEST_F(MainWindow, NotImplementedViewShowsTheHexOfShortFrames) {
    // 40 bytes fill the first hex line with 32 and leave 8 for the second, which makes 8 times 3 =
    // 24 characters.
    const ByteVector type3 = FirstBytes(BeaconBytes(OfType(3, 2)), 40);
    const ByteVector type0 = FirstBytes(BeaconBytes(OfType(0, 3)), 25);
    ASSERT_EQ(Open(Join({BeaconFrame(OfType(1)), DataFrame(type3), DataFrame(type0)})), "");
    EXPECT_EQ(Step(), "");
    EXPECT_EQ(form.Label31.Text(), HexText(type3, 0, 32));
    EXPECT_EQ(form.Label32.Text(), HexText(type3, 32, 8));
    EXPECT_EQ(form.Label32.Text().size(), 24u);
    EXPECT_EQ(Step(), "");
    EXPECT_EQ(form.Label7.Text(), " Message type:  0      Decoding not implemented.");
    EXPECT_EQ(form.Label31.Text(), HexText(type0));
    EXPECT_EQ(form.Label32.Text(), "");
}

TEST_F(MainWindow, ShortType1FrameLeavesTheLaterLabelsAsTheyWere) {
    Beacon first = OfType(1);
    first.words[0] = 100;  // OBC 10.0
    first.words[1] = 200;  // battery 20.0
    Beacon second = OfType(1, 2);
    // 25 fits in one byte, and the low byte comes first in the frame. Cutting the frame after that
    // byte therefore still leaves the full value, shown as 2.5.
    second.words[0] = 25;
    const ByteVector shortFrame = FirstBytes(BeaconBytes(second), 31);
    ASSERT_EQ(Open(Join({BeaconFrame(first), DataFrame(shortFrame)})), "");
    EXPECT_EQ(Step(), "'$' is not a valid integer value.");
    EXPECT_EQ(form.Label31.Text(), HexText(shortFrame));
    EXPECT_EQ(form.Label3.Text(), " Frame number:      2");
    EXPECT_EQ(form.Label10.Text(),
              " OBC temperature:  2.5 \xB0"
              "C");  // from byte 30 alone
    // The text of the first frame, 200 shown as 20.0: decoding stopped before this label, and
    // nothing had cleared it.
    EXPECT_EQ(form.Label11.Text(),
              " Battery temperature: 20.0 \xB0"
              "C");
    EXPECT_EQ(Visible(), Names(kType1));
}

TEST_F(MainWindow, StepToAFrameWithoutAMessageTypeChangesOnlyTheNumber) {
    ASSERT_EQ(
        Open(Join({BeaconFrame(OfType(1)), DataFrame(FirstBytes(BeaconBytes(OfType(1, 2)), 20))})),
        "");
    auto before = Snapshot();
    EXPECT_EQ(Step(), "'$' is not a valid integer value.");
    EXPECT_EQ(form.CurrentFrame, 2);
    // The earlier snapshot is edited to the one change expected, the number in Label1. Comparing
    // the whole lists then proves that no other text or visibility changed.
    for (auto& control : before) {
        if (std::get<0>(control) == "Label1") std::get<2>(control) = "2";
    }
    EXPECT_EQ(Snapshot(), before);
}

TEST_F(MainWindow, SelectorReachesTheLastFrameOfAHugeCapture) {
    constexpr int kFrames = 40000;  // beyond a 16-bit selector
    ByteVector capture;
    for (int i = 1; i <= kFrames; ++i) {
        // The cast loses nothing: 40000 still fits in 16 unsigned bits, although it is beyond the
        // signed limit of 32767.
        const ByteVector frame = BeaconFrame(OfType(2, static_cast<std::uint16_t>(i)));
        capture.insert(capture.end(), frame.begin(), frame.end());
    }
    ASSERT_EQ(Open(capture), "");
    int steps = 0;
    while (form.UpDown1.Click(UpDownButton::Up)) ++steps;
    // Frame 1 is shown by the Open itself, so reaching the last one takes one step fewer than
    // there are frames.
    EXPECT_EQ(steps, kFrames - 1);
    EXPECT_EQ(form.CurrentFrame, kFrames);
    EXPECT_EQ(form.Label1.Text(), "40000");
    EXPECT_EQ(form.Label31.Text(), HexText(BeaconBytes(OfType(2, kFrames)), 0, 32));
}

// --- Numbers in every region ------------------------------------------------

// Every text of every view of a capture, Open and each step, with the C
// library's number categories in a region that writes a decimal comma.
TEST_F(MainWindow, NoTextFollowsTheNumberCategoriesOfTheLocale) {
    Beacon beacon;
    beacon.frameNumber = 19646;
    beacon.satelliteTime = 1725451200;
    beacon.words = {238, 0xFF38, 5, 100, 0x8000, 7, 8198, 240, 40000, 1200, 0xFFFF, 300, 7};
    // The stamp in front brings the reception time into the comparison, and the second frame
    // brings in the view for other message types.
    const ByteVector capture = Join({StampFrame(1725451222000), BeaconFrame(beacon),
                                     BeaconFrame(OfType(2, 2)), BeaconFrame(OfType(1, 3))});
    const auto allViews = [&] {
        std::vector<std::tuple<std::string, bool, std::string>> views;
        EXPECT_EQ(Open(capture), "");
        // The view left by Open is recorded before the first step, and the loop ends when the
        // selector refuses to go further. Each run opens the capture afresh and so starts at frame
        // one again.
        do {
            const auto shown = Snapshot();
            views.insert(views.end(), shown.begin(), shown.end());
        } while (form.UpDown1.Click(UpDownButton::Up));
        return views;
    };
    // Called on the spot, so that the object setting the C locale lives only for this one pass and
    // is gone before the loop creates its own.
    const auto inC = [&] {
        const test::NumberLocale numbers("C");
        return allViews();
    }();
    for (const std::string& name : test::kDecimalCommaLocales) {
        const test::NumberLocale numbers(name);
        if (!numbers.Installed()) GTEST_SKIP() << name << " is not installed";
        EXPECT_EQ(allViews(), inC) << name;
    }
}

// --- Reception time -----------------------------------------------------------

TEST_F(MainWindow, EachFrameShowsTheReceptionTimeOfItsOwnStamp) {
    // The three stamps differ in their seconds, so the text shown tells which of them was matched
    // to the frame.
    const ByteVector a = TextStampFrame("2024-09-04 12:00:00.500 UTC");
    const ByteVector b = TextStampFrame("2024-09-04 12:00:05.000 UTC");
    const ByteVector c = TextStampFrame("2024-09-04 12:00:09.250 UTC");
    const ByteVector sat1 = BeaconFrame(OfType(1));
    const ByteVector sat2 = BeaconFrame(OfType(5, 2));
    struct Case {
        const char* name;
        ByteVector capture;
        std::string first, second;
    };
    // Frames of other stations use up stamps too: in the first case b belongs to the other
    // station, and the second satellite frame gets c. In the fourth, a stands right before the
    // second satellite frame but belongs to the other station's, because stamps follow their
    // frames there. Numeric stamps lose their milliseconds, so 200500 and 200999 at the end give
    // the same second.
    const Case cases[] = {
        {"stamps before", Join({a, sat1, b, OtherStationFrame(), c, sat2}),
         "RX date: 2024-09-04 12:00:00.500 UTC", "RX date: 2024-09-04 12:00:09.250 UTC"},
        {"stamps after", Join({sat1, a, OtherStationFrame(), b, sat2, c}),
         "RX date: 2024-09-04 12:00:00.500 UTC", "RX date: 2024-09-04 12:00:09.250 UTC"},
        {"second unstamped", Join({a, sat1, sat2}), "RX date: 2024-09-04 12:00:00.500 UTC", ""},
        {"first unstamped", Join({sat1, OtherStationFrame(), a, sat2, b}), "",
         "RX date: 2024-09-04 12:00:05.000 UTC"},
        {"no stamps", Join({sat1, sat2}), "", ""},
        {"numeric", Join({StampFrame(1725451200500), sat1, StampFrame(1725451200999), sat2}),
         RxDate(1725451200), RxDate(1725451200)},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(Open(c.capture), "") << c.name;
        EXPECT_EQ(form.Label20.Text(), c.first) << c.name;
        EXPECT_EQ(Step(), "") << c.name;
        EXPECT_EQ(form.Label20.Text(), c.second) << c.name;
        // Going back must bring the first text again, including an empty one, so no time may
        // linger from the frame shown before.
        EXPECT_EQ(Step(UpDownButton::Down), "") << c.name;
        EXPECT_EQ(form.Label20.Text(), c.first) << c.name;
    }
}

// --- Write .HEX file ----------------------------------------------------------

TEST_F(MainWindow, WriteCommandIsSwitchedByOpenAndSelectorOnly) {
    // Three frames, because the events below take two steps in a row after one Open.
    const ByteVector good =
        Join({BeaconFrame(OfType(1)), BeaconFrame(OfType(2, 2)), BeaconFrame(OfType(1, 3))});
    struct Event {
        const char* name;
        std::function<void()> run;
        bool enabled;
    };
    // The events run in this order on one window, and each expected state builds on those before
    // it. The steps after the file that cannot be opened, for example, move through the capture
    // loaded earlier.
    const Event events[] = {
        {"start", [] {}, false},
        {"cancelled", [&] { OpenPath(std::nullopt); }, false},
        {"capture", [&] { Open(good); }, true},
        {"cancelled again", [&] { OpenPath(std::nullopt); }, true},
        {"cannot open", [&] { OpenPath(dir.File("missing.kss")); }, true},
        {"other type shown", [&] { Step(); }, false},
        {"type 1 shown", [&] { Step(); }, false},
        {"capture again", [&] { Open(good); }, true},
        {"empty file", [&] { Open({}); }, false},
        {"capture 3", [&] { Open(good); }, true},
        {"no satellite frame", [&] { Open(OtherStationFrame()); }, false},
        {"capture 4", [&] { Open(good); }, true},
        {"reading fails",
         [&] {
             // All three frames are read before the stray byte makes the reading fail, yet the
             // command goes off. A file that cannot be opened at all leaves it as it was.
             Open(Join({good, {0x0D}}));
         },
         false},
    };
    for (const Event& event : events) {
        event.run();
        EXPECT_EQ(form.Writehexfile1.Enabled(), event.enabled) << event.name;
    }
}

TEST_F(MainWindow, HexFileHoldsTheUnescapedFramesOneALineWithCrLf) {
    Beacon escaped = OfType(1, 0xDBC0);  // frame number bytes C0 DB, escaped in the capture
    const ByteVector first = BeaconBytes(escaped);
    const ByteVector second = FirstBytes(BeaconBytes(OfType(3, 2)), 30);
    // Neither the stamp nor the other station's frame may appear in the export, so two lines are
    // expected from four frames.
    const ByteVector capture =
        Join({StampFrame(1725451200500), DataFrame(first), OtherStationFrame(), DataFrame(second)});
    ASSERT_EQ(Open(capture, "pass1.kss"), "");
    ASSERT_TRUE(form.Writehexfile1.Enabled());
    const std::string edit = form.Edit1.Text();
    EXPECT_EQ(Write(), "");
    // Each byte is followed by a blank, so every line has one before its line end, and the last
    // line is ended like the first.
    const std::string expected =
        HexText(first, 0, first.size()) + "\r\n" + HexText(second, 0, second.size()) + "\r\n";
    // Checks the test's own data: the two bytes that are escaped in the capture must occur in the
    // expected text in plain form.
    EXPECT_NE(expected.find("C0 DB "), std::string::npos);
    EXPECT_EQ(test::ReadFileText(dir.File("pass1.HEX")), expected);
    // The box shows the name of the export without its folder, in place of the path of the
    // capture.
    EXPECT_EQ(form.Edit1.Text(), " Writing pass1.HEX");
    EXPECT_NE(edit, form.Edit1.Text());

    // Again: the file is replaced, not appended to.
    EXPECT_EQ(Write(), "");
    EXPECT_EQ(test::ReadFileText(dir.File("pass1.HEX")), expected);
}

TEST_F(MainWindow, FailedWriteKeepsTheFileNameBox) {
    // Must be set before the Open, which is where the export path is put together from this folder
    // and the name of the capture.
    form.StartDir = dir.File("no-such-folder");
    const std::string path = dir.Write("pass1.kss", BeaconFrame(OfType(1)));
    ASSERT_EQ(OpenPath(path), "");
    EXPECT_EQ(Write(), "Invalid filename.");
    // The box still shows the capture, so the " Writing" text appears only when the export file
    // could be created.
    EXPECT_EQ(form.Edit1.Text(), path);
}

TEST_F(MainWindow, ExportNeverReplacesTheCaptureItWasMadeFrom) {
    // A capture whose own name is its export's name, in the start folder.
    const ByteVector capture = BeaconFrame(OfType(1));
    // Replacing the extension HEX by HEX changes nothing, and the capture lies in the start
    // folder, so both paths name the same file.
    ASSERT_EQ(Open(capture, "pass1.HEX"), "");
    ASSERT_EQ(form.HexPath, dir.File("pass1.HEX"));
    const std::string edit = form.Edit1.Text();
    EXPECT_EQ(Write(), "File access denied.");
    // The capture is compared byte for byte, since a refusal that came after the file had been
    // emptied would already have destroyed it.
    EXPECT_EQ(test::ReadFileText(dir.File("pass1.HEX")),
              std::string(capture.begin(), capture.end()));
    EXPECT_EQ(form.Edit1.Text(), edit);
}

}  // namespace
}  // namespace velkor
