/*
 * Table-driven checks of the shell's pure helpers: DPI scale steps, status bar panel widths,
 * window placement on a screen, the settings folder taken from XDG_CONFIG_HOME, and plural
 * suffixes. Each loop streams its input on failure so the failing case is named.
 */
#include <gtest/gtest.h>

#include "app/shell_rules.h"

namespace tabulon {
namespace {

TEST(ShellRules, ScaleStepsByDpi) {
    // The pairs mark the step edges: 110 maps to 1.0 and 111 to 1.25, 134 to 1.25 and 135 to 1.5,
    // 170 to 1.5 and 171 to 2.0.
    const std::pair<int, double> cases[] = {{72, 1.0},   {96, 1.0},  {110, 1.0}, {111, 1.25}, {120, 1.25},
                                            {134, 1.25}, {135, 1.5}, {144, 1.5}, {170, 1.5},  {171, 2.0},
                                            {192, 2.0},  {288, 2.0}};
    for (auto [dpi, scale] : cases) EXPECT_EQ(ScaleForDpi(dpi), scale) << dpi;
}

TEST(ShellRules, StatusPanelWidths) {
    struct Case {
        int width;
        int panel1;
        int panel2;
    };
    // Panels 0 and 3 stay fixed. At 2000 the remaining 1675 splits into 1075 and 600. At 600 panel
    // 1 is 0 rather than negative.
    const Case cases[] = {{2000, 1075, 600}, {1000, 175, 500}, {1667, 842, 500}, {1670, 844, 501}, {600, 0, 500}};
    for (const Case& c : cases) {
        const StatusPanelLayout layout = StatusPanelWidths(c.width);
        EXPECT_EQ(layout.panel0, 200);
        EXPECT_EQ(layout.panel1, c.panel1) << c.width;
        EXPECT_EQ(layout.panel2, c.panel2) << c.width;
        EXPECT_EQ(layout.panel3, 125);
    }
}

TEST(ShellRules, KeepRectOnScreen) {
    const QRect screen(0, 0, 1920, 1080);
    struct Case {
        QRect frame;
        bool loose;
        QPoint expected;
    };
    // The strict cases pull the frame wholly inside the screen. For example, x 1600 with width 400
    // becomes 1920 - 400 = 1520, and y 900 becomes 1080 - 300 = 780.
    const Case cases[] = {
        {{100, 100, 400, 300}, false, {100, 100}},
        {{-10, -5, 400, 300}, false, {0, 0}},
        {{1600, 900, 400, 300}, false, {1520, 780}},
        {{-50, 100, 400, 300}, true, {-50, 100}},   // 50 pixels off: left alone
        {{-81, -90, 400, 300}, true, {0, 0}},
        {{1600, 100, 400, 300}, true, {1600, 100}},  // 80 pixels over the edge: left alone
        {{1601, 100, 400, 300}, true, {1620, 100}},
        {{100, 900, 400, 300}, true, {100, 780}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(KeepRectOnScreen(c.frame, screen, c.loose).topLeft(), c.expected)
            << c.frame.x() << "," << c.frame.y() << (c.loose ? " loose" : "");
    }
}

TEST(ShellRules, SettingsFolderFollowsXdgConfigHome) {
    // The saved value is put back at the end, so later tests see the same environment.
    const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", "/tmp/cfg");
    EXPECT_EQ(SettingsFolder(), QStringLiteral("/tmp/cfg/KestrandSoftware/Tabulon/"));
    EXPECT_EQ(DeveloperMarkerPath(),
              QStringLiteral("/tmp/cfg/KestrandSoftware/Tabulon/Qendrix_identifier_2347902345457.txt"));
    // A relative value is not used, and the folder falls back under .config. Only its ending is
    // checked, since the home path varies.
    qputenv("XDG_CONFIG_HOME", "relative/dir");
    EXPECT_TRUE(SettingsFolder().endsWith(QStringLiteral("/.config/KestrandSoftware/Tabulon/")));
    qputenv("XDG_CONFIG_HOME", saved);
}

TEST(ShellRules, PluralAddsAnS) {
    // Only a count of exactly 1 keeps the bare word; 0 and 2 both add the s.
    EXPECT_EQ(Plural(QStringLiteral(" item"), 1), QStringLiteral(" item"));
    EXPECT_EQ(Plural(QStringLiteral(" item"), 0), QStringLiteral(" items"));
    EXPECT_EQ(Plural(QStringLiteral(" sheet"), 2), QStringLiteral(" sheets"));
}

}  // namespace
}  // namespace tabulon
