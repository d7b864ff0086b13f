/*
 * Shows each database dialog in turn, grabs its window into a PNG under screenshots/ and checks
 * that the picture holds more than three distinct colours, so a dialog that paints nothing, or
 * only a flat fill, fails. The info dialog is first given a freshly loaded database with two
 * opened tables, so its list and grid have something to draw.
 */
#include "GuiTestSupport.h"

#include "engine/dialogs/QVDBInfoDialog.h"
#include "engine/dialogs/QVDBPasswordDialogs.h"
#include "platform/gui/FormWindow.h"

#include <QDir>
#include <QImage>
#include <QPixmap>
#include <QSet>

#include <gtest/gtest.h>

using namespace kr;
using namespace kr::test;

namespace {
// Renders the dialog to screenshots/<name>.png in the test's build folder and
// answers the number of distinct colours in it.
int Screenshot(TForm& dialog, const QString& name) {
    dialog.Show();
    const QImage image = dialog.Window()->grab().toImage();
    QDir().mkpath("screenshots");
    EXPECT_TRUE(image.save("screenshots/" + name + ".png"));
    QSet<QRgb> colours;
    // Only every second pixel of every second row is sampled, a quarter of the image: a 300 by 90
    // grab gives 150 × 45 = 6750 samples.
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2) colours.insert(image.pixel(x, y));
    // The dialog is closed only after the grab, so the next dialog is shown on its own.
    dialog.Close();
    return static_cast<int>(colours.size());
}
} // namespace

TEST(DialogScreenshots, EveryDialogRendersSomething) {
    TOwnedPtr<tcQVDBPasswordDialog> password(CreateComponent<tcQVDBPasswordDialog>(nullptr));
    EXPECT_GT(Screenshot(*password, "password"), 3);
    TOwnedPtr<tcQVDBNewPasswordDialog> newPassword(CreateComponent<tcQVDBNewPasswordDialog>(nullptr));
    EXPECT_GT(Screenshot(*newPassword, "new-password"), 3);

    const std::string file = TempDir("screenshot") + "Shot.KYRDB";
    tcQVDB db(file, "pw");
    ASSERT_EQ(db.Load(), tcQVDB::kOk);
    db.OpenTable(0, "Key", 60);
    db.OpenTable(0, "Text", 60);
    TOwnedPtr<tcQVDBInfoDialog> info(CreateComponent<tcQVDBInfoDialog>(nullptr));
    // The database is set before Screenshot shows the dialog, so the rendered window already holds
    // its data.
    info->SetDatabase(&db);
    EXPECT_GT(Screenshot(*info, "database-info"), 3);
}
