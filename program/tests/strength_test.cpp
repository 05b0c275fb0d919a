// Password strength: typed passwords rated as a cracker would try them,
// generated ones keeping the entropy of how they were made, and where the
// windows show it (the generator's box, the master-password dialogs, the
// detail area's password box on demand).
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QToolTip>
#include <QtTest>

#include "ShellTestSupport.h"
#include "data/PasswordGenerator.h"
#include "data/PasswordStrength.h"
#include "feature_fixture.h"
#include "gui/ChangePassword.h"
#include "gui/Generate.h"
#include "gui/Main.h"
#include "gui/NewMasterPassword.h"
#include "gui/controls/DBEditMove.h"

using shelltest::typeInto;

class StrengthTest : public QObject {
  Q_OBJECT

  QTemporaryDir root_;
  std::unique_ptr<FeatureFixture> fx_;
  FeatureFixture& fx() {
    if (!fx_) fx_ = std::make_unique<FeatureFixture>();
    return *fx_;
  }

 private slots:
  void initTestCase() {
    QVERIFY(root_.isValid());
    FeatureFixture::UseRoot(root_);
  }
  void cleanup() { fx_.reset(); }

  void typedPasswordsRate_data() {
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("words");  // the ratings allowed, separated by '|'
    auto row = [](const char* kind, const char* password, const char* words) {
      QTest::addRow("%s: %s", kind, password) << QString::fromUtf8(password) << QString::fromLatin1(words);
    };
    // Common passwords with substitutions, capitals, years and a symbol.
    for (const char* p : {"P@ssw0rd2024!", "Passw0rd", "P4$$w0rd", "Dr@g0n2023!", "M0nk3y!!", "L0nd0n2012",
                          "Welcome@2024", "Summer2023!", "Qwerty123!", "Adm1n2024", "Tr0ub4dor&3"})
      row("common", p, std::string_view(p) == "Tr0ub4dor&3" ? "fair" : "weak");
    // Keyboard walks.
    for (const char* p : {"qwertyuiop", "1qaz2wsx3edc", "zaq12wsxcde3", "asdfghjkl;'", "zxcvbnm,./", "!QAZ2wsx"})
      row("walk", p, "weak");
    // Repeated words and runs.
    for (const char* p : {"monkeymonkeymonkey", "passwordpassword", "Passw0rd!Passw0rd!", "abcabcabcabc",
                          "loveloveLove1", "aaaaaaaaaaaaaaaaaaaa"})
      row("repeat", p, "weak");
    // Names with digits and symbols.
    for (const char* p : {"Michael1985", "Jessica1992", "jennifer2001!", "Robert!1968", "Sarah_1990", "david2000"})
      row("name", p, "weak");
    // Dates in the usual forms.
    for (const char* p : {"12/25/1990", "1990-12-25", "25121990", "14.03.2015", "March141985", "July4th1976"})
      row("date", p, "weak");
    // The example from the complaint: no longer "strong".
    row("decorated", "pw-credit-1", "fair");
    // Random strings of 12 characters: never weak; of 20: strong.
    for (const char* p : {"Xk8#qL2v9Zp!", "G7m!pR2x#Lq9", "k3v9x2m7q8pz", "bq7v2kx9m4tw"}) row("random 12", p, "fair|strong");
    for (const char* p : {"Nq7$kW2p!xZ9vR4t#mL8", "a8Kd92Lq0zXv7Pm3Nw5R", "k3v9x2m7q8pzr5t1w6yd"})
      row("random 20", p, "strong");
  }
  void typedPasswordsRate() {
    QFETCH(QString, password);
    QFETCH(QString, words);
    const Strength::TRating rating = Strength::Rate(password);
    QVERIFY2(words.split('|').contains(rating.word),
             qPrintable(QString("%1 bits, %2").arg(rating.bits).arg(rating.word)));
    QCOMPARE(rating.Text(), QString("Strength: %1 bits (%2)").arg(int(rating.bits)).arg(rating.word));
  }

  void emptyAndContextWords() {
    QCOMPARE(Strength::Rate(QString()).word, QString());
    QCOMPARE(Strength::Rate(QString()).Text(), QString("Strength: -"));
    // The account's own words count as guessable: a password made of them
    // drops a rating.
    QCOMPARE(Strength::Rate("pw-credit-1").word, QString("fair"));
    QCOMPARE(Strength::Rate("pw-credit-1", {"Credit Card"}).word, QString("weak"));
    QVERIFY(Strength::Rate("springfield-77", {"https://www.springfield.example/login"}).bits <
            Strength::Rate("springfield-77").bits);
    // Short context words (under three characters) are left out.
    QCOMPARE(Strength::Rate("Xk8#qL2v9Zp!", {"Xk", "8", "qL"}).bits, Strength::Rate("Xk8#qL2v9Zp!").bits);
  }

  void randomTwentyCharacterPasswordsAreStrong() {
    Generator::TSystemRandom random;
    for (const Generator::TCharClasses classes :
         {Generator::TCharClasses{true, true, true}, Generator::TCharClasses{true, true, false}}) {
      for (int i = 0; i < 200; ++i) {
        const QString p = Generator::MakeRandomPassword(classes, Generator::lcMixed, 20, random);
        QVERIFY2(Strength::Rate(p).word == "strong", qPrintable(p));
      }
    }
  }

  // ---- the generator's box ------------------------------------------------

  void generatorKeepsExactBitsAndRatesTypedText() {
    fx().AddAccount("Misc Accounts", "Credit Card", {{"ID", "jsmith"}});
    TfrmGenerate dialog(*fx().dm, &fx().mainWindow);
    dialog.show();
    QCOMPARE(dialog.lblStrength->text(), QString("Strength: -"));
    struct Case {
      bool letters, numbers, special;
      int letterCase, length;
    };
    for (const Case c : {Case{true, true, true, Generator::lcMixed, 20}, Case{true, true, false, Generator::lcLower, 6},
                         Case{false, true, false, Generator::lcLower, 4}}) {
      dialog.chkLetter->setChecked(c.letters);
      dialog.chkNumber->setChecked(c.numbers);
      dialog.chkSpecial->setChecked(c.special);
      dialog.RGCaseButtons->button(c.letterCase)->click();
      dialog.txtLength->setValue(c.length);
      QTest::mouseClick(dialog.cmdHard, Qt::LeftButton);
      const double bits = Generator::RandomPasswordBits({c.letters, c.numbers, c.special}, c.letterCase, c.length);
      QCOMPARE(dialog.lblStrength->text(), Strength::FromBits(bits).Text());
    }
    for (int pattern : {Generator::wpWordDigit, Generator::wpWordDigitWord, Generator::wpWordOnly}) {
      dialog.RGTypeButtons->button(pattern)->click();
      QTest::mouseClick(dialog.cmdCreateEasy, Qt::LeftButton);
      QCOMPARE(dialog.lblStrength->text(), Strength::FromBits(Generator::WordPasswordBits(26661, pattern)).Text());
    }
    // Typed text is rated by the estimator, with the account's words.
    typeInto(dialog.txtPassword, "P@ssw0rd2024!");
    QCOMPARE(dialog.lblStrength->text(), Strength::Rate("P@ssw0rd2024!").Text());
    QVERIFY(dialog.lblStrength->text().endsWith("(weak)"));
    typeInto(dialog.txtPassword, "pw-credit-1");
    QCOMPARE(dialog.lblStrength->text(), Strength::Rate("pw-credit-1", {"Credit Card", "jsmith"}).Text());
    QVERIFY(dialog.lblStrength->text().endsWith("(weak)"));
    // Editing a generated password makes it typed text.
    QTest::mouseClick(dialog.cmdCreateEasy, Qt::LeftButton);
    const QString made = dialog.txtPassword->text();
    dialog.txtPassword->setFocus();
    dialog.txtPassword->end(false);
    QTest::keyClick(dialog.txtPassword, Qt::Key_1);
    QCOMPARE(dialog.lblStrength->text(), Strength::Rate(made + "1", {"Credit Card", "jsmith"}).Text());
    QTest::keyClick(dialog.txtPassword, Qt::Key_Backspace);
    QCOMPARE(dialog.lblStrength->text(), Strength::FromBits(Generator::WordPasswordBits(26661, 2)).Text());
  }

  // ---- the master-password dialogs ----------------------------------------

  void masterPasswordDialogsHint() {
    TfrmMain main(*fx().dm);
    TfrmChangePassword change(main);
    TfrmNewMasterPassword create(main);
    for (auto [box, hint] : {std::pair{change.txtNew, change.lblStrength}, std::pair{create.txtPassword, create.lblStrength}}) {
      QCOMPARE(hint->text(), QString("Strength: -"));
      for (const char* typed : {"Summer2023!", "qwertyuiop", "G7m!pR2x#Lq9"}) {
        typeInto(box, typed);
        QCOMPARE(hint->text(), Strength::Rate(typed).Text());
      }
      QVERIFY(hint->text().endsWith("(strong)"));
      typeInto(box, "");
      QCOMPARE(hint->text(), QString("Strength: -"));
      // Only a hint: a weak password of four characters is still taken by
      // the dialogs' own rule (the box keeps its length limit of 14).
      typeInto(box, "abcd");
      QCOMPARE(hint->text(), Strength::Rate("abcd").Text());
      typeInto(box, "Nq7$kW2p!xZ9vR4t#mL8");
      QCOMPARE(box->text(), QString("Nq7$kW2p!xZ9vR"));
    }
  }

  // ---- the detail area's password box --------------------------------------

  void detailPasswordBoxRatesOnDemand() {
    QWidget window;
    auto* box = new TDBEditMove(&window);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    for (const char* password : {"trustno1", "a8Kd92Lq0zXv7Pm3Nw5R"}) {
      box->setText(password);
      QVERIFY(box->Masked());
      QContextMenuEvent event(QContextMenuEvent::Keyboard, QPoint(4, 4), box->mapToGlobal(QPoint(4, 4)));
      QApplication::sendEvent(box, &event);
      auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      QVERIFY(menu);
      QAction* rate = menu->findChild<QAction*>("mnuRateStrength");
      QVERIFY(rate && rate->isEnabled());
      QCOMPARE(rate->text(), QString("Rate &Strength"));
      rate->trigger();
      menu->close();
      QTRY_COMPARE(QToolTip::text(), Strength::Rate(password).Text());
      // The tip tells the strength only.
      QVERIFY(!QToolTip::text().contains(password));
      QToolTip::hideText();
    }
  }
};

QTEST_MAIN(StrengthTest)
#include "strength_test.moc"
