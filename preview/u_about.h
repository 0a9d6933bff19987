#pragma once

#include "preview/Addresses.h"

#include <QDialog>

#include <functional>
#include <memory>
#include <string>

namespace Ui {
class TAboutBox;
}

// The about box: the product's name, version, copyright and a link to its page. It is created hidden,
// shown without being modal, and closing it only hides it, so the next "About..." shows the same dialog.
class TAboutBox : public QDialog {
    Q_OBJECT
public:
    // Opens a web address; the program passes the preview window's OpenUrl.
    using OpenUrlFunction = std::function<void(const std::string& address)>;

    // The link shows productPage without its final "/" and opens it with one.
    explicit TAboutBox(OpenUrlFunction openUrl, QWidget* parent = nullptr,
                       const std::string& productPage = preview::productPageAddress());
    ~TAboutBox() override;

    // Click on the link: opens the product page.
    void CommentsClick();
    // Click on OK: hides the dialog.
    void OKButtonClick();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void placeLink();

    std::unique_ptr<Ui::TAboutBox> ui_;
    OpenUrlFunction openUrl_;
    std::string linkText_;
};
