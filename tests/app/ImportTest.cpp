// The main window's import and listing commands against the photo-service simulator.
#include "app/ProgramOptions.h"
#include "app/TMainForm.h"
#include "library/ProgramCore.h"
#include "library/WallpaperDb.h"
#include "platform/Files.h"
#include "support/FixedClock.h"
#include "support/PhotoService.h"
#include "support/RecordingDesktopWallpaper.h"
#include "support/RecordingMessageSink.h"
#include "support/TempDir.h"
#include "ui_TMainForm.h"

#include <QTest>
#include <gtest/gtest.h>

#include <sstream>
#include <unistd.h>

namespace {

using testsupport::PhotoService;
using testsupport::TempDir;

// Splits text at newlines; a final newline adds no empty line.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        out.push_back(line);
    }
    return out;
}

// Drives the main window inside the test process instead of running the program.
class ImportTest : public ::testing::Test {
protected:
    void start(const std::vector<std::string>& serviceOptions) {
        service_ = std::make_unique<PhotoService>(serviceOptions);
        service_->exportEndpoints();
        setenv("TEMP", tmp_.path().c_str(), 1);
        TMainForm::Options o;
        o.messages = &messages_;
        o.core = programOptions(clock_);
        o.core.mutexPrefix = "MURALTO_TEST_" + std::to_string(::getpid()) + "_imp_";
        o.core.desktop = std::make_shared<testsupport::RecordingDesktopWallpaper>();
        form_ = std::make_unique<TMainForm>(std::move(o));
        folder_ = form_->DataFolder();
    }
    // The form is destroyed first, while TEMP still names the folder it was built with.
    void TearDown() override {
        form_.reset();
        unsetenv("TEMP");
    }

    std::vector<std::string> log() const { return lines(form_->logText()); }
    // Emptying the log widget makes log() return only the lines of the next command.
    void clearLog() { form_->ui()->MemoResponse->clear(); }

    TempDir tmp_;
    std::unique_ptr<PhotoService> service_;
    testsupport::RecordingMessageSink messages_;
    // Rows imported here carry this time as their import date.
    testsupport::FixedClock clock_{QDateTime(QDate(2026, 12, 13), QTime(9, 0))};
    std::unique_ptr<TMainForm> form_;
    std::string folder_;
};

TEST_F(ImportTest, ImportsNewPhotosOnceWithRowsAndFiles) {
    start({"--photos", "4"});
    QTest::mouseClick(form_->ui()->bSaveInteresting, Qt::LeftButton);
    // One heading line, then each photo's file name followed by "OK.", then the separator.
    std::vector<std::string> expected = {"Downloading to " + folder_};
    for (int i = 0; i < 4; ++i) {
        expected.push_back(testsupport::photoIdAt(i) + "_o.jpg");
        expected.push_back("OK.");
    }
    expected.push_back("------------------------------");
    EXPECT_EQ(log(), expected);

    auto& table = form_->state().table();
    ASSERT_EQ(table.rowCount(), 4u);
    auto row = table.findById("52000000002");
    ASSERT_TRUE(row);
    EXPECT_EQ(table.text(*row, library::field::filename), "52000000002_o.jpg");
    EXPECT_GT(table.intValue(*row, library::field::width), 0);
    EXPECT_GT(table.intValue(*row, library::field::height), 0);
    EXPECT_EQ(table.dateTime(*row, library::field::date_imported), clock_.now());
    EXPECT_EQ(table.text(*row, library::field::URL).rfind(service_->baseUrl(), 0), 0u);
    EXPECT_TRUE(platform::files::isFile(folder_ + "52000000002_o.jpg"));

    // The same list again: nothing is new.
    clearLog();
    // The menu action runs the same import as the button.
    form_->DownloadNewWallpapers1Click();
    EXPECT_EQ(log(), (std::vector<std::string>{"Downloading to " + folder_, "------------------------------"}));
    EXPECT_EQ(table.rowCount(), 4u);
}

TEST_F(ImportTest, PhotoTheTableAlreadyKnowsIsSkipped) {
    start({"--photos", "2"});
    // Giving the table a field for this id makes the photo known, so the import skips it and
    // downloads no file for it.
    ASSERT_TRUE(library::SetPhotoField(form_->state(), "52000000001", "OwnerRealName", "Ann"));
    form_->bSaveInterestingClick();
    EXPECT_EQ(log(), (std::vector<std::string>{"Downloading to " + folder_, "52000000002_o.jpg", "OK.",
                                               "------------------------------"}));
    EXPECT_FALSE(platform::files::exists(folder_ + "52000000001_o.jpg"));
}

TEST_F(ImportTest, FailedDownloadKeepsTheRowAndGoesOn) {
    start({"--photos", "2", "--faults-on", "images", "--fail-status", "404"});
    form_->bSaveInterestingClick();
    auto got = log();
    // Heading, then a name and an error line for each of the two photos, then the separator: 6
    // lines, with the errors at 2 and 4.
    ASSERT_EQ(got.size(), 6u);
    for (int i : {2, 4}) {
        EXPECT_EQ(got[i].rfind("Error: could not download " + service_->baseUrl(), 0), 0u) << got[i];
        EXPECT_NE(got[i].find("404"), std::string::npos) << got[i];
    }
    // A failed download still keeps its row, but leaves no file.
    EXPECT_EQ(form_->state().table().rowCount(), 2u);
    EXPECT_TRUE(platform::files::list(folder_, "*_o.jpg").empty());
}

TEST_F(ImportTest, PhotoWithoutSizesEndsTheImportOnceAndIsPassedOverAfterwards) {
    // Two lines for each photo before the one without sizes, then the error line.
    const size_t before = static_cast<size_t>(testsupport::positionOf(testsupport::Quirk::NoSizes));
    const size_t photos = 12;
    start({"--photos", std::to_string(photos)});
    form_->bSaveInterestingClick();
    auto got = log();
    ASSERT_EQ(got.size(), 1 + before * 2 + 2);
    EXPECT_EQ(got[1 + before * 2].rfind("Error: ", 0), 0u) << got[1 + before * 2];
    EXPECT_EQ(got[2 + before * 2], "------------------------------");
    // Its row is begun (no file, no size), so the next import goes past it to the photos after it.
    const std::string noSizes = testsupport::photoIdOf(testsupport::Quirk::NoSizes);
    const auto begun = form_->state().table().findById(noSizes);
    ASSERT_TRUE(begun.has_value());
    EXPECT_EQ(form_->state().table().text(*begun, library::field::filename), "");
    // The table holds the photos before the faulty one plus the faulty one's begun row.
    EXPECT_EQ(form_->state().table().rowCount(), before + 1);

    const size_t firstRun = got.size();
    form_->bSaveInterestingClick();
    got = log();
    // The second run prints a heading, two lines for each of the photos - before - 1 photos after
    // the faulty one, and the separator.
    EXPECT_EQ(got.size() - firstRun, 1 + (photos - before - 1) * 2 + 1) << form_->logText();
    EXPECT_EQ(got.back(), "------------------------------");
    EXPECT_EQ(form_->state().table().rowCount(), photos);
}

TEST_F(ImportTest, FailedListIsOneErrorLineAndTheSeparator) {
    start({"--faults-on", "rest", "--fail-status", "500"});
    form_->bSaveInterestingClick();
    auto got = log();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].rfind("Error: ", 0), 0u);
    EXPECT_NE(got[0].find("500"), std::string::npos);
    // The failure goes only to the log; no message is shown.
    EXPECT_TRUE(messages_.messages.empty());
}

TEST_F(ImportTest, InterestingPhotosListsOnePageWithTheSearchBoxDate) {
    start({"--photos", "30"});
    form_->ui()->eSearch->setText(QStringLiteral("2026-12-01"));
    QTest::mouseClick(form_->ui()->bGetInteresting, Qt::LeftButton);
    auto got = log();
    // 30 photos at 21 per page make 2 pages: 4 count lines, the column titles, 21 * 2 photo lines
    // and the separator, 48 in all.
    ASSERT_EQ(got.size(), 4u + 1 + 21 * 2 + 1);
    EXPECT_EQ(got[0], "Page   : 1");
    EXPECT_EQ(got[1], "Pages  : 2");
    EXPECT_EQ(got[2], "PerPage: 21");
    EXPECT_EQ(got[3], "Total  : 30");
    EXPECT_EQ(got[4], "ID              - TITLE");
    // The 11-digit id padded to 15 characters, followed by " - ", puts "     - " at offset 11, in
    // line with "ID" padded the same way in the column titles.
    EXPECT_EQ(got[5].substr(11, 7), "     - ");
    EXPECT_EQ(got[6].rfind("  " + service_->baseUrl() + "/", 0), 0u);
    EXPECT_EQ(got[6].substr(got[6].size() - 6), "_o.jpg");
    EXPECT_EQ(got.back(), "------------------------------");
    auto requests = service_->requests();
    ASSERT_FALSE(requests.empty());
    // The request carries the search box's date, empty extras, 21 per page and the first page.
    EXPECT_NE(requests.back().target.find("&date=2026-12-01&extras=&per_page=21&page=1"), std::string::npos);
}

TEST_F(ImportTest, Button1ListsTheFixedPhotosSizesOrTheServiceError) {
    start({});
    QTest::mouseClick(form_->ui()->Button1, Qt::LeftButton);
    auto got = log();
    // The simulator does not know the fixed photo: the service's failure becomes one error line.
    ASSERT_EQ(got.size(), 2u);
    // The service's error code and text become one line.
    EXPECT_EQ(got[0].rfind("Error: 1=", 0), 0u) << got[0];
    auto requests = service_->requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_NE(requests[0].target.find("method=flickr.photos.getSizes"), std::string::npos);
    EXPECT_NE(requests[0].target.find("&photo_id=426563164"), std::string::npos);
}

// Pads with spaces up to the width; text that is already as long as the width or longer, such as
// the 16 characters against 15 here, is returned whole.
TEST(PadRight, PadsToTheWidthAndNeverCuts) {
    struct Case {
        const char* text;
        size_t width;
        const char* expected;
    };
    const Case cases[] = {
        {"ID", 15, "ID             "},
        {"", 3, "   "},
        {"123456789_o.jpg", 15, "123456789_o.jpg"},
        {"1234567890_o.jpg", 15, "1234567890_o.jpg"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(library::PadRight(c.text, c.width), c.expected);
    }
}

} // namespace
