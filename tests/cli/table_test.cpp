// SPDX-License-Identifier: GPL-3.0-or-later
// The tables of frames: JSON rows against CSV rows, and velkor-dump merging
// several captures.

#include <gtest/gtest.h>

#include "csv_reader.h"
#include "dump_fixture.h"
#include "guard.h"
#include "json_reader.h"
#include "satframes.h"
#include "tableformat.h"
#include "telemetrytable.h"

namespace velkor::test {
namespace {

// The table of the capture at `path`, as velkor-dump writes it in `format`.
std::string TableText(RowFormat format, const std::string& path) {
    ChosenFile host(path);
    TForm1 form(host, RegionalSettings{});
    // FAIL returns from the lambda and not from TableText: an error box marks the test as failed,
    // and the table is still written from the frames the form holds.
    RunGuarded([&] { form.OpenKSSfile1Click(); }, [](const std::string& box) { FAIL() << box; });
    const CaptureSource source(form.Frames);
    // The table is handed the address of `source`, so `source` is declared first and lives until
    // the rows are written.
    const TelemetryTable table({&source});
    std::string text;
    OutBuffer out([&text](std::string_view part) { text.append(part); });
    const auto writer = MakeTableFormat(format, out);
    writer->Begin(table.Columns());
    for (std::size_t row = 0; row < table.RowCount(); ++row) writer->Row(table.Row(row));
    writer->End();
    // Output reaches `text` through the lambda above, so what the buffer still holds has to be
    // flushed before `text` is returned.
    out.Flush();
    return text;
}

TEST(JsonRows, HoldTheCsvCellsWithNumbersAsNumbersAndEmptyCellsAsNull) {
    TempDir folder;
    const std::string path = folder.Write("pass.kss", PassCapture());
    const std::vector<Row> csv = ParseCsv(TableText(RowFormat::Csv, path));
    const std::vector<std::string> lines = Lines(TableText(RowFormat::Json, path));
    // JSON has one line per row and no header line, so the CSV is one longer. A mismatch ends the
    // test here, before csv[n + 1] could index past the end.
    ASSERT_EQ(lines.size() + 1, csv.size());
    const Row& header = csv[0];
    // These columns must be JSON strings even where a cell looks like a number, such as the hex
    // byte 60.
    const std::set<std::string> textColumns = {
        "rx_time_utc", "call_sign", "satellite_time_utc", "dest_ssid_hex", "src_ssid_hex",
        "control_hex", "pid_hex",   "checksum_hex",       "frame_hex"};
    for (std::size_t n = 0; n < lines.size(); ++n) {
        const Json row = JsonReader::Read(lines[n]);
        EXPECT_EQ(row.members.size(), header.size()) << "row " << n + 1;
        for (std::size_t i = 0; i < header.size(); ++i) {
            const Json& value = row[header[i]];
            const std::string& cell = csv[n + 1][i];
            const std::string where = header[i] + " of row " + std::to_string(n + 1);
            if (cell.empty()) {
                EXPECT_EQ(value.kind, Json::Kind::Null) << where;
            } else {
                const bool text = textColumns.contains(header[i]);
                EXPECT_EQ(value.kind, text ? Json::Kind::String : Json::Kind::Number) << where;
                // The text of a number is compared too, digit for digit: a cell 2.5 written as
                // 2.50 in JSON would fail although the value is the same.
                EXPECT_EQ(value.string, cell) << where;
            }
        }
    }
    // at(0) throws on a table without rows, for which the loop above would have checked nothing.
    const Json first = JsonReader::Read(lines.at(0));
    EXPECT_EQ(first["obc_temp_c"].string, "2.5");
    EXPECT_EQ(first["solar_bus_voltage_v"].string, "-0.001");
    EXPECT_EQ(first["transmission_power_w"].string, "1");
}

// Beacon `frameNumber` of a pass (sent every 10 s), received at second `t`.
ByteVector Heard(std::uint16_t frameNumber, std::int64_t t) {
    Beacon beacon;
    beacon.frameNumber = frameNumber;
    // The satellite's clock follows the frame number and the stamp follows `t`, so one frame can
    // be heard at two times. Heard(3, 21) carries 1725451230 s and is stamped 1725451221000 ms.
    beacon.satelliteTime = 1725451200 + 10u * frameNumber;
    return Join(
        {StampFrame(static_cast<std::uint64_t>(1725451200 + t) * 1000), BeaconFrame(beacon)});
}

// The cells of one column, row by row.
std::vector<std::string> ColumnOf(const std::vector<Row>& rows, const std::string& name) {
    // An unknown name gives the header's length as the index; at() below then throws for a row of
    // that length instead of reading another column.
    const auto at = std::ranges::find(rows.at(0), name) - rows[0].begin();
    std::vector<std::string> cells;
    for (std::size_t i = 1; i < rows.size(); ++i) cells.push_back(rows[i].at(at));
    return cells;
}

TEST(DumpTable, SeveralCapturesAreMergedByReceptionTimeEachFrameOnce) {
    TempDir folder;
    // Two stations of one pass: both hear frames 3 and 5, each hears one the other missed.
    folder.Write("north.kss", Join({Heard(1, 0), Heard(3, 20), OtherStationFrame(), Heard(5, 40)}));
    // By reception time this makes frame 1 at 0 s, 2 at 10 s, 3 at 20 and 21 s, 5 at 40 s twice
    // and 6 at 50 s: five rows. OtherStationFrame adds no row.
    folder.Write("south.kss", Join({Heard(2, 10), Heard(3, 21), Heard(5, 40), Heard(6, 50)}));
    const DumpRun run = RunDump({"--format=csv", "north.kss", "south.kss"}, folder.Path());
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    const std::vector<Row> rows = ParseCsv(run.out);
    EXPECT_EQ(ColumnOf(rows, "frame"), (std::vector<std::string>{"1", "2", "3", "4", "5"}));
    EXPECT_EQ(ColumnOf(rows, "frame_number"), (std::vector<std::string>{"1", "2", "3", "5", "6"}));
    EXPECT_EQ(ColumnOf(rows, "captures"), (std::vector<std::string>{"1", "1", "2", "2", "1"}));
    EXPECT_EQ(ColumnOf(rows, "rx_time_utc")[2], "2024-09-04T12:00:20Z");  // the first to hear it
}

TEST(DumpTable, ACaptureGivenTwiceShowsEachFrameOnceAndOneCaptureHasNoCountColumn) {
    TempDir folder;
    folder.Write("pass.kss", PassCapture());
    const std::vector<Row> once =
        ParseCsv(RunDump({"--format=csv", "pass.kss"}, folder.Path()).out);
    const DumpRun run = RunDump({"--format=csv", "pass.kss", "pass.kss"}, folder.Path());
    EXPECT_EQ(run.status, 0);
    std::vector<Row> twice = ParseCsv(run.out);
    ASSERT_EQ(twice.size(), once.size());
    EXPECT_EQ(std::ranges::count(once[0], "captures"), 0);
    EXPECT_EQ(ColumnOf(twice, "captures"), std::vector<std::string>(once.size() - 1, "2"));
    // The header row loses its `captures` cell as well, so that the two tables can be compared
    // whole.
    for (Row& row : twice) row.erase(row.end() - 2);  // the count, before frame_hex
    EXPECT_EQ(twice, once);
}

TEST(DumpTable, ACaptureThatFailsIsReportedAndTheOthersAreTabled) {
    TempDir folder;
    folder.Write("pass.kss", PassCapture());
    // The missing file comes first, so a run that gave up at its first failure would leave no
    // rows.
    const DumpRun run = RunDump({"--format=csv", "missing.kss", "pass.kss"}, folder.Path());
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "velkor-dump: File not found.\n");
    EXPECT_EQ(ParseCsv(run.out).size(), 4u);  // the header and the pass's three frames
}

}  // namespace
}  // namespace velkor::test
