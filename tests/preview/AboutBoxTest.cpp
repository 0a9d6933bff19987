/*
 * Drives the about dialog TAboutBox as a plain widget, never executing it, and covers several
 * parts. These are its fixed layout of named child controls, the painted look of the icon and the
 * address label, and what address a click passes to the open callback. They also include how the
 * label widens or wraps for longer addresses, and how OK or Enter hides the dialog so that a later
 * show centres it again. The fixture builds one box whose callback records every address it is
 * asked to open. control<T>() finds children by object name, so these tests depend on the form's
 * names.
 */
#include "preview/u_about.h"

#include <QApplication>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

namespace {

class AboutBoxTest : public ::testing::Test {
protected:
    // The first argument is the open callback, which appends to opened_, so tests can count opens
    // and check their text. The third is the address, given here with a final slash.
    TAboutBox box_{[this](const std::string& address) { opened_.push_back(address); }, nullptr, "http://m.example/"};
    std::vector<std::string> opened_;

    // This returns the child of that type and object name. When none exists it records a non-fatal
    // failure and still returns null, so a caller that dereferences it must check first, as the
    // layout loop does with ASSERT_NE.
    template <typename T> T* control(const char* name) {
        T* found = box_.findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
};

} // namespace

TEST_F(AboutBoxTest, ControlsSitWhereTheFormPutsThem) {
    EXPECT_EQ(box_.windowTitle(), "About");
    EXPECT_EQ(box_.size(), QSize(323, 213));
    // Equal minimum and maximum sizes mean the window cannot be resized. The font is checked by
    // pixel size rather than point size.
    EXPECT_EQ(box_.minimumSize(), box_.maximumSize()) << "no resizing";
    EXPECT_FALSE(box_.isVisible());
    EXPECT_FALSE(box_.isModal());
    EXPECT_EQ(box_.font().pixelSize(), 11);

    struct Case {
        const char* name;
        QWidget* parent;
        QRect geometry; // an empty size: the label takes its text's size
        const char* text;
    };
    // The panel is fetched first because most cases expect it as their parent.
    QWidget* panel = control<QFrame>("Panel1");
    const Case cases[] = {
        {"Panel1", &box_, {8, 8, 307, 161}, nullptr},
        {"ProgramIcon", panel, {8, 8, 65, 57}, nullptr},
        {"ProductName", panel, {88, 16, 0, 0}, "Muralto"},
        {"Version", panel, {88, 40, 0, 0}, "Version 0.93 (beta)"},
        {"Comments", panel, {88, 59, 108, 13}, "http://m.example"},
        {"Copyright", panel, {8, 88, 0, 0}, nullptr},
        {"Label1", panel, {8, 113, 0, 0}, nullptr},
        {"Label2", panel, {8, 136, 0, 0}, "All rights to the pictures remain with their respective owners"},
        {"OKButton", &box_, {129, 180, 75, 25}, "OK"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // It is looked up as a plain QWidget, so one loop covers the frame, the labels and the
        // button.
        QWidget* w = control<QWidget>(c.name);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->parentWidget(), c.parent);
        EXPECT_EQ(w->pos(), c.geometry.topLeft());
        if (w->objectName() == "Comments") {
            // 13 pixels high unless one line of the font needs more.
            EXPECT_EQ(w->size(), QSize(108, std::max(13, w->fontMetrics().height())));
        } else if (!c.geometry.isEmpty()) {
            EXPECT_EQ(w->size(), c.geometry.size());
        }
        // A label whose case gives an empty size must match its size hint, whatever width the
        // platform font gives its text.
        if (auto* label = qobject_cast<QLabel*>(w); label != nullptr && c.geometry.isEmpty()) {
            EXPECT_EQ(label->size(), label->sizeHint()) << "sized to its text";
        }
        if (c.text != nullptr) {
            // A case with text must name either a QLabel or a QPushButton, since one of these two
            // casts supplies the compared text.
            const QString text =
                qobject_cast<QLabel*>(w) ? qobject_cast<QLabel*>(w)->text() : qobject_cast<QPushButton*>(w)->text();
            EXPECT_EQ(text, QString::fromUtf8(c.text));
        }
    }
    // These two are only checked in part, not against their full wording.
    EXPECT_TRUE(control<QLabel>("Label1")->text().contains("Flickr"));
    EXPECT_TRUE(control<QLabel>("Copyright")->text().startsWith("Copyright"));
    // Being the default button is what lets Enter trigger OK in the hide-and-show test.
    EXPECT_TRUE(control<QPushButton>("OKButton")->isDefault());
}

TEST_F(AboutBoxTest, IconAndLinkLook) {
    auto* icon = control<QLabel>("ProgramIcon");
    EXPECT_TRUE(icon->hasScaledContents());
    // A 16 x 16 pixmap is stretched by scaled contents into the 65 x 57 label. The colour at (8,
    // 0) shows the pixmap holds a drawing.
    EXPECT_EQ(icon->pixmap().size(), QSize(16, 16));
    EXPECT_EQ(icon->pixmap().toImage().pixel(8, 0), qRgb(60, 60, 70)) << "the drawn icon, not a blank";

    auto* link = control<QLabel>("Comments");
    EXPECT_TRUE(link->wordWrap());
    EXPECT_EQ(link->cursor().shape(), Qt::PointingHandCursor);
    // As painted: letters in the highlight colour, and an underline row as wide as most of the text.
    const QRgb highlight = box_.palette().color(QPalette::Highlight).rgb();
    // grab() renders the hidden label off screen, so the dialog never needs to be shown.
    const QImage shown = link->grab().toImage();
    int highlightPixels = 0;
    int widestRow = 0;
    // This counts pixels exactly equal to the highlight colour, in total and per row. Anti-aliased
    // edges do not match, which is why the limits below are loose.
    for (int y = 0; y < shown.height(); ++y) {
        int inRow = 0;
        for (int x = 0; x < shown.width(); ++x) {
            const bool ink = shown.pixel(x, y) == highlight;
            highlightPixels += ink;
            inRow += ink;
        }
        widestRow = std::max(widestRow, inRow);
    }
    EXPECT_GT(highlightPixels, 20);
    // The widest highlighted row stands for the underline and must cover 80% of the text's
    // advance. For example, a 100 px address needs a row of at least 80 px.
    EXPECT_GE(widestRow, link->fontMetrics().horizontalAdvance(link->text()) * 8 / 10) << "underline";
}

TEST_F(AboutBoxTest, LinkOpensTheProductPageWithItsFinalSlash) {
    // A left click opens the address once, with the final slash it was given.
    QTest::mouseClick(control<QLabel>("Comments"), Qt::LeftButton);
    EXPECT_EQ(opened_, std::vector<std::string>{"http://m.example/"});
    // Neither a right click on the link nor a left click on another label may call back.
    QTest::mouseClick(control<QLabel>("Comments"), Qt::RightButton);
    QTest::mouseClick(control<QLabel>("Version"), Qt::LeftButton);
    EXPECT_EQ(opened_.size(), 1u) << "only a left click on the link opens it";
}

TEST(AboutBox, AddressWithoutFinalSlashIsShownAsItIsAndOpenedWithOne) {
    std::vector<std::string> opened;
    TAboutBox box([&](const std::string& a) { opened.push_back(a); }, nullptr, "http://m.example/page");
    auto* link = box.findChild<QLabel*>("Comments");
    EXPECT_EQ(link->text(), "http://m.example/page");
    box.CommentsClick();
    EXPECT_EQ(opened, std::vector<std::string>{"http://m.example/page/"});
}

TEST(AboutBox, LinkGrowsToFitItsAddressWithinThePanel) {
    struct Case {
        const char* address;
        int lines; // 0: the form's width of 108
    };
    const Case cases[] = {
        {"http://m.example/", 0},
        {"https://muralto.example.org/x/", 1},
        {"https://a-rather-long-host-name.example.org/products/muralto/downloads/", 2},
    };
    // There are three widths to check. The short address keeps the form's 108 px, and the middle
    // one grows on one line but stays within the room. The long one takes the whole room and wraps
    // onto more lines.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        TAboutBox box([](const std::string&) {}, nullptr, c.address);
        auto* link = box.findChild<QLabel*>("Comments");
        // The room is the panel's width less the label's left edge at 88 and an 8 px margin. With
        // the form's 307 px panel that leaves 211 px.
        const int room = box.findChild<QFrame*>("Panel1")->width() - 88 - 8;
        EXPECT_EQ(link->pos(), QPoint(88, 59));
        if (c.lines == 0) {
            EXPECT_EQ(link->size(), QSize(108, std::max(13, link->fontMetrics().height())));
        } else if (c.lines == 1) {
            EXPECT_GT(link->width(), 108);
            EXPECT_LE(link->width(), room);
            EXPECT_EQ(link->height(), std::max(13, link->fontMetrics().height()));
            EXPECT_LE(link->fontMetrics().horizontalAdvance(link->text()), link->width()) << "not cut off";
        } else {
            EXPECT_EQ(link->width(), room);
            EXPECT_GT(link->height(), std::max(13, link->fontMetrics().height()));
        }
    }
}

TEST_F(AboutBoxTest, OkHidesTheSameDialogWhichShowsAgainCentred) {
    // Centring is judged against the primary screen's geometry.
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    auto expectCentred = [&] {
        const QRect frame = box_.frameGeometry();
        // This compares the left gap with the right gap, and below it the top gap with the bottom.
        // One pixel of difference is allowed, for frames whose size leaves an odd pixel over.
        EXPECT_LE(std::abs((frame.left() - screen.left()) - (screen.right() - frame.right())), 1);
        EXPECT_LE(std::abs((frame.top() - screen.top()) - (screen.bottom() - frame.bottom())), 1);
    };
    box_.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&box_));
    expectCentred();

    box_.move(5, 5);
    box_.show(); // already visible: it only comes forward and stays where it is
    EXPECT_EQ(box_.pos(), QPoint(5, 5));

    // OK hides rather than destroys, so the same box_ is shown again. It must come back centred,
    // not at 5,5.
    QTest::mouseClick(control<QPushButton>("OKButton"), Qt::LeftButton);
    EXPECT_FALSE(box_.isVisible());
    box_.show();
    EXPECT_TRUE(box_.isVisible());
    expectCentred();
    QTest::keyClick(&box_, Qt::Key_Return);
    EXPECT_FALSE(box_.isVisible()) << "Enter presses OK";
}

TEST_F(AboutBoxTest, OtherWindowsStayUsableWhileItIsOpen) {
    QWidget other;
    other.show();
    box_.show();
    // With no active modal widget and the other window still enabled, the box is not modal.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_TRUE(other.isEnabled());
    box_.hide();
}
