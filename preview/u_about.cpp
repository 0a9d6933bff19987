#include "preview/u_about.h"

#include "platform/Text.h"
#include "preview/Resources.h"
#include "ui_u_about.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>

#include <algorithm>

// The frame asks for a close button only. Openbox offers minimise on a dialog whatever its hints say (only menu
// and toolbar windows lose it there, a transient owner changes nothing); window managers that read the hints
// show close alone.
TAboutBox::TAboutBox(OpenUrlFunction openUrl, QWidget* parent, const std::string& productPage)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint),
      ui_(std::make_unique<Ui::TAboutBox>()), openUrl_(std::move(openUrl)) {
    preview::initResources();
    // The dialog's font; where the first family is missing, the next of a similar width stands in.
    QFont dialogFont;
    dialogFont.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Microsoft Sans Serif"),
                            QStringLiteral("Liberation Sans"), QStringLiteral("Arial"), QStringLiteral("Nimbus Sans")});
    dialogFont.setPixelSize(11);
    setFont(dialogFont);

    ui_->setupUi(this);
    setFixedSize(323, 213);
    setModal(false);
    setBackgroundRole(QPalette::Button);
    setAutoFillBackground(true);

    const QPixmap icon(QStringLiteral(":/icons/muralto.ico"));
    ui_->ProgramIcon->setPixmap(icon);
    setWindowIcon(icon);

    // Labels take the size of their text.
    for (QLabel* label : {ui_->ProductName, ui_->Version, ui_->Copyright, ui_->Label1, ui_->Label2}) {
        label->adjustSize();
    }

    linkText_ = productPage;
    if (!linkText_.empty() && linkText_.back() == '/') {
        linkText_.pop_back();
    }
    ui_->Comments->setText(platform::fromCp1252(linkText_));
    QFont linkFont = ui_->Comments->font();
    linkFont.setUnderline(true);
    ui_->Comments->setFont(linkFont);
    // On the button-face background labels write in the button-text colour; the link writes in highlight.
    QPalette linkPalette = ui_->Comments->palette();
    linkPalette.setColor(QPalette::WindowText, linkPalette.color(QPalette::Highlight));
    ui_->Comments->setPalette(linkPalette);
    ui_->Comments->setForegroundRole(QPalette::WindowText);
    ui_->Comments->installEventFilter(this);
    placeLink();

    connect(ui_->OKButton, &QPushButton::clicked, this, &TAboutBox::OKButtonClick);
}

TAboutBox::~TAboutBox() = default;

void TAboutBox::CommentsClick() {
    if (openUrl_) {
        openUrl_(linkText_ + "/");
    }
}

void TAboutBox::OKButtonClick() {
    close();
}

void TAboutBox::showEvent(QShowEvent* event) {
    // The whole window, frame included, goes to the middle of the screen each time it is shown.
    QScreen* screen = QGuiApplication::primaryScreen();
    if (screen != nullptr && !event->spontaneous()) {
        const QRect area = screen->geometry();
        const QSize outer = frameGeometry().size();
        const QPoint frameOffset = pos() - frameGeometry().topLeft();
        move(area.topLeft() + QPoint((area.width() - outer.width()) / 2, (area.height() - outer.height()) / 2) +
             frameOffset);
    }
    QDialog::showEvent(event);
}

bool TAboutBox::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ui_->Comments && event->type() == QEvent::MouseButtonRelease) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton && ui_->Comments->rect().contains(mouse->position().toPoint())) {
            CommentsClick();
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TAboutBox::placeLink() {
    // The link is 108 x 13 pixels, or as tall as one line of its font where that is taller, so the underline
    // is not cut off. A longer address widens it up to the panel's edge on one line (an address has no
    // spaces to wrap at), and only one too long for that wraps into a taller label.
    QLabel* link = ui_->Comments;
    const int room = ui_->Panel1->width() - link->x() - 8;
    const int textWidth = link->fontMetrics().horizontalAdvance(link->text());
    const int lineHeight = std::max(13, link->fontMetrics().height());
    if (textWidth <= room) {
        link->resize(std::max(108, textWidth), lineHeight);
    } else {
        link->resize(room, std::max(lineHeight, link->heightForWidth(room)));
    }
}
