/*
 * Builds the About dialog. It shows the application icon at 64 by 64 pixels when one is available,
 * the name in 24-point bold with the version below it, and an OK button that accepts the dialog.
 * The size is fixed to the layout's size hint, and the dialog is centred on the main window passed
 * as its parent.
 */
#include "About.h"

#include <QFont>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "DialogPlacement.h"
#include "Resources.h"
#include "Version.h"

TfrmAbout::TfrmAbout(QWidget* mainWindow) : QDialog(mainWindow) {
  setObjectName(QStringLiteral("frmAbout"));
  setWindowTitle(QStringLiteral("About Keyhaven"));
  auto* picture = new QLabel(this);
  const QIcon icon = Resources::AppIcon();
  // A null icon leaves the picture label empty.
  if (!icon.isNull()) picture->setPixmap(icon.pixmap(64, 64));
  auto* name = new QLabel(QStringLiteral("Keyhaven"), this);
  QFont big = name->font();
  big.setPointSize(24);
  big.setBold(true);
  name->setFont(big);
  auto* version = new QLabel(QStringLiteral("version " KH_VERSION), this);
  cmdOK = new QPushButton(QStringLiteral("OK"), this);
  cmdOK->setObjectName(QStringLiteral("cmdOK"));
  cmdOK->setDefault(true);

  auto* text = new QVBoxLayout;
  text->addWidget(name);
  text->addWidget(version);
  auto* top = new QHBoxLayout;
  top->addWidget(picture);
  top->addSpacing(12);
  top->addLayout(text);
  top->addStretch();
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(cmdOK);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addLayout(buttons);
  setMinimumWidth(300);
  // Fixed after every widget is laid out, so the user cannot resize the dialog.
  setFixedSize(sizeHint());
  connect(cmdOK, &QPushButton::clicked, this, &QDialog::accept);
  CentreOnOwner(*this, mainWindow);
}
