// SPDX-License-Identifier: GPL-3.0-or-later
// The CSV table, computed straight from the frame bytes, against what the
// window's labels show for the same frames.

#include <gtest/gtest.h>

#include <map>

#include "beacon.h"
#include "cp1252.h"
#include "csv_reader.h"
#include "dump_fixture.h"
#include "guard.h"
#include "replay.h"
#include "tableformat.h"
#include "telemetrytable.h"

namespace velkor::test {
namespace {

// The pass, then many type-1 beacons of random content and length (55 to 70
// bytes, so that the last fields are sometimes cut), each stamped before.
ByteVector ManyBeacons() {
    ByteVector capture = PassCapture();
    // A fixed start value gives the same capture on each run, so a failure can be repeated.
    std::uint64_t state = 0x9E3779B97F4A7C15u;
    const auto next = [&state] {
        // A linear congruential step; unsigned overflow serves as the modulo 2^64. The top byte is
        // taken because the low bits of such a generator repeat after short periods.
        state = state * 6364136223846793005u + 1442695040888963407u;
        return static_cast<std::uint8_t>(state >> 56);
    };
    for (int k = 0; k < 300; ++k) {
        ByteVector stamp = Hex("00 00 01 91");
        for (int i = 0; i < 4; ++i) stamp.push_back(next());
        ByteVector beacon = Hex(kBeaconHeader);
        // next() % 16 is 0 to 15, hence 55 to 70 bytes. resize pads the 16-byte header with zeros,
        // which the loop from index 16 then replaces.
        beacon.resize(55 + next() % 16);
        for (std::size_t i = 16; i < beacon.size(); ++i) beacon[i] = next();
        // Must follow the random fill, which covers this byte too; with another type the fields
        // would be expected empty and their values not compared.
        beacon[kMessageTypeByte] = 1;
        // Escaped by the framing, so the random bytes may be any.
        capture = Join({capture, DataFrame(stamp, kStampCommand), DataFrame(beacon)});
    }
    return capture;
}

std::string Csv(const TForm1& form) {
    std::string text;
    OutBuffer out([&text](std::string_view part) { text.append(part); });
    const CaptureSource source(form.Frames);
    const TelemetryTable table({&source});
    const auto csv = MakeTableFormat(RowFormat::Csv, out);
    csv->Begin(table.Columns());
    for (std::size_t row = 0; row < table.RowCount(); ++row) csv->Row(table.Row(row));
    out.Flush();
    return text;
}

std::string Between(const std::string& text, const std::string& before, const std::string& after) {
    EXPECT_EQ(text.substr(0, before.size()), before);
    // Rules out an overlap of the two: with before "ab" and after "bc", the text "abc" passes both
    // other checks but has nothing between them.
    EXPECT_GE(text.size(), before.size() + after.size()) << text;
    EXPECT_EQ(text.substr(text.size() - after.size()), after);
    return text.substr(before.size(), text.size() - before.size() - after.size());
}

std::string Trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(' ');
    return first == std::string::npos ? "" : text.substr(first);
}

std::string WithoutBlanks(std::string text) {
    std::erase(text, ' ');
    return text;
}

// Dates written as yyyy-mm-dd hh:mm:ss, so that labels and cells compare.
RegionalSettings IsoLikeSettings() {
    RegionalSettings settings;
    settings.ShortDateFormat = "yyyy-mm-dd";
    settings.HourLeadingZero = true;
    settings.TwelveHourClock = false;
    return settings;
}

std::string IsoOfLabel(const std::string& dateTime) {
    // A label of 10 characters is a bare date: "2024-09-04" becomes "2024-09-04T00:00:00Z".
    // Otherwise index 10 is the blank between date and time.
    std::string iso = dateTime.size() == 10 ? dateTime + " 00:00:00" : dateTime;  // midnight
    iso[10] = 'T';
    return iso + "Z";
}

// The cell a type-1 field's label text stands for.
std::string CellOfLabel(const BeaconField& field, const std::string& labelText) {
    if (field.kind == FieldKind::Power) {
        // "?" is no power value, so a label with neither ending fails the comparison instead of
        // passing unnoticed.
        return labelText.ends_with("100 mW") ? "0.1" : labelText.ends_with(" 1 W") ? "1" : "?";
    }
    const std::string shown = Between(labelText, field.before, field.after);
    switch (field.kind) {
        case FieldKind::CallSign:
            return DisplayTextToUtf8(shown);
        case FieldKind::SatelliteTime:
            return IsoOfLabel(shown);
        default:
            return Trimmed(shown);
    }
}

void ExpectRowAgrees(const TForm1& form, const Row& header, const Row& row) {
    std::map<std::string, std::string> cell;
    // ASSERT, because the loop reads row[i] up to the header's size. It leaves only this helper;
    // the caller goes on to the next row.
    ASSERT_EQ(row.size(), header.size());
    for (std::size_t i = 0; i < header.size(); ++i) cell[header[i]] = row[i];
    EXPECT_EQ(cell["frame"], std::to_string(form.CurrentFrame));
    const std::string rxDate = form.Label20.Text();
    const std::string rxShown = rxDate.empty() ? "" : Between(rxDate, "RX date: ", "");
    // A text-form stamp such as "2024-09-04 12:02:00.000 UTC" has 27 characters and must reach the
    // cell unchanged. Other times ending in " UTC" lose those 4 characters and are turned into ISO
    // form. An empty label expects an empty cell.
    EXPECT_EQ(cell["rx_time_utc"], rxShown.ends_with(" UTC") && rxShown.size() != 27
                                       ? IsoOfLabel(rxShown.substr(0, rxShown.size() - 4))
                                       : rxShown);
    // " Message type:  1", or " Message type:  2      Decoding not implemented."
    EXPECT_EQ(cell["message_type"],
              std::to_string(std::stoi(Between(form.Label7.Text(), " Message type: ", ""))));
    const bool typeOne = cell["message_type"] == "1";
    for (const BeaconField& field : Type1Layout()) {
        if (field.column == nullptr || field.firstByte == kMessageTypeByte) continue;
        const std::string expected =
            typeOne ? CellOfLabel(field, LabelOf(form, field.label).Text()) : "";
        EXPECT_EQ(cell[field.column], expected) << field.column;
    }
    // The labels may show less than the whole frame, so the cell is compared only over as many
    // digits as they show.
    const std::string hexShown = WithoutBlanks(form.Label31.Text() + form.Label32.Text());
    EXPECT_EQ(cell["frame_hex"].substr(0, hexShown.size()), hexShown);
}

TEST(CsvTable, EveryRowAgreesWithWhatTheWindowShowsForItsFrame) {
    TempDir folder;
    const std::string path = folder.Write("many.kss", ManyBeacons());
    ChosenFile host(path);
    TForm1 form(host, IsoLikeSettings());
    const auto report = [](const std::string& boxText) { ADD_FAILURE() << boxText; };
    RunGuarded([&] { form.FormShow(); }, report);
    RunGuarded([&] { form.OpenKSSfile1Click(); }, report);
    const std::vector<Row> rows = ParseCsv(Csv(form));
    // One more for the header row, so rows[n] belongs to frame n.
    ASSERT_EQ(rows.size(), static_cast<std::size_t>(form.Frames.FrameCount) + 1);
    EXPECT_EQ(rows[0].back(), "frame_hex");
    ExpectRowAgrees(form, rows[0], rows[1]);
    // Opening the file has put the first frame in the labels, hence the start at 2. Each Up click
    // moves the window one frame on, in step with the rows.
    for (std::size_t n = 2; n < rows.size(); ++n) {
        RunGuarded([&] { form.UpDown1.Click(UpDownButton::Up); }, report);
        ExpectRowAgrees(form, rows[0], rows[n]);
    }
}

}  // namespace
}  // namespace velkor::test
