/*
 * Clicks through the generator export page and checks its two results for each click: a .cvg file
 * in that generator's own library folder and a status line in the page's log. The second test
 * makes the same click with no file key set and expects an error line and no file.
 */
#include "core/files/configuration.h"
#include "support/gui_fixture.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

class GeneratorsExportPage : public GuiFixture {
  protected:
    void SetUp() override {
        GuiFixture::SetUp();
        add({"ADD", "GENERATOR", "G"});
        add({"ADD", "GENERATOR", "H"});
        openProject("P", 1);
    }
    // Without a text view this gives an empty string, so the endsWith checks fail instead of
    // reading through a null pointer.
    static QString log() { return textView() ? textView()->toPlainText() : QString(); }
};

}  // namespace

TEST_F(GeneratorsExportPage, EachClickWritesAGeneratorFileAndLogsIt) {
    core::Configuration::setFileKey(QByteArray(32, 'k'));
    chooseMenu("PROJECT", "GENERATOR EXPORT");
    EXPECT_EQ(title(), "GENERATORS EXPORT");
    EXPECT_EQ(listItems("list_01"), (QStringList{"G", "H"}));
    EXPECT_TRUE(log().isEmpty());
    clickListItem("list_01", "G");
    clickListItem("list_01", "H");
    // Only the end of the log is compared, so other lines may stand before these two, which follow
    // the order of the clicks.
    EXPECT_TRUE(log().endsWith(
        "<---STATUS---> GENERATOR G EXPORTED\n<---STATUS---> GENERATOR H EXPORTED\n"))
        << log().toStdString();
    EXPECT_TRUE(QFile::exists(workspaceFile("CORVANE/LIBRARIES/G/GENERATOR_V03_G.cvg")));
    EXPECT_TRUE(QFile::exists(workspaceFile("CORVANE/LIBRARIES/H/GENERATOR_V03_H.cvg")));
}

TEST_F(GeneratorsExportPage, WithoutAFileKeyTheErrorIsLoggedAndNothingWritten) {
    chooseMenu("PROJECT", "GENERATOR EXPORT");
    clickListItem("list_01", "G");
    EXPECT_TRUE(log().endsWith("<---STATUS---> ERROR EXPORTING GENERATOR G\n"))
        << log().toStdString();
    EXPECT_FALSE(QFile::exists(workspaceFile("CORVANE/LIBRARIES/G/GENERATOR_V03_G.cvg")));
}
