// The password generator: the draws and their distributions, the word list,
// the strength figures, and the dialog on an account of a real file.
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QToolButton>
#include <QMimeData>
#include <QtTest>
#include <deque>
#include <map>

#include "data/PasswordGenerator.h"
#include "data/PasswordStrength.h"
#include "data/WordList.h"
#include "feature_fixture.h"
#include "gui/Generate.h"
#include "gui/MessageBox.h"

using namespace Generator;

namespace {

// Hands out queued values, for checking the draw order and the mapping.
class ScriptedRandom : public TRandomSource {
 public:
  // Each value is handed out once, in the order given.
  explicit ScriptedRandom(std::initializer_list<std::uint32_t> values) : values_(values) {}
  // Throws once the queue is empty, so a call that draws more often than scripted fails the test.
  // `draws` counts every value taken.
  std::uint32_t Next32() override {
    if (values_.empty()) throw std::runtime_error("no value left");
    const auto v = values_.front();
    values_.pop_front();
    ++draws;
    return v;
  }
  int draws = 0;

 private:
  std::deque<std::uint32_t> values_;
};

// A value whose draw for bound n is k: the smallest x with x*n >> 32 == k.
std::uint32_t valueFor(int k, int n) {
  // This is ceil(k·2^32 / n), done in 64 bits. For example, valueFor(1, 4) = 0x40000000, and
  // 0x40000000·4 >> 32 = 1, while one less would give 0.
  return static_cast<std::uint32_t>(((static_cast<std::uint64_t>(k) << 32) + static_cast<std::uint64_t>(n) - 1) / n);
}
// A value giving code 33 + k for the character draw (bound 94).
std::uint32_t codeValue(char c) { return valueFor(c - 33, 94); }

// Counts of each character over `count` passwords of `length`.
std::map<QChar, int> tally(const TCharClasses& classes, int letterCase, int length, int count) {
  // Returns an empty map as soon as one password has the wrong length, so the callers'
  // !counts.empty() check fails.
  TSystemRandom random;
  std::map<QChar, int> counts;
  for (int i = 0; i < count; ++i) {
    const QString p = MakeRandomPassword(classes, letterCase, length, random);
    if (p.size() != length) return {};
    for (QChar c : p) ++counts[c];
  }
  return counts;
}

// Chi-square of observed counts against expected weights (by character).
double chiSquare(const std::map<QChar, int>& counts, const std::map<QChar, double>& weights) {
  // Expected counts are the total spread over the normalised weights. A weighted character that
  // never appeared counts as observed 0. Characters with no weight add nothing, so callers check
  // for them separately.
  double total = 0, weightSum = 0;
  for (auto& [c, n] : counts) total += n;
  for (auto& [c, w] : weights) weightSum += w;
  double chi = 0;
  for (auto& [c, w] : weights) {
    const double expected = total * w / weightSum;
    const auto it = counts.find(c);
    const double observed = it == counts.end() ? 0 : it->second;
    chi += (observed - expected) * (observed - expected) / expected;
  }
  return chi;
}

std::map<QChar, double> weightsOf(const QString& chars, double weight) {
  std::map<QChar, double> w;
  for (QChar c : chars) w[c] = weight;
  return w;
}

// Together with kUpper, kDigits and the 32 marks of kSpecial, this makes 26 + 26 + 10 + 32 = 94
// characters, the codes 33 to 126 drawn with bound 94.
const QString kLower = QStringLiteral("abcdefghijklmnopqrstuvwxyz");
const QString kUpper = kLower.toUpper();
const QString kDigits = QStringLiteral("0123456789");
const QString kSpecial = QStringLiteral("!\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~");

// Upper bound of chi-square for `df` degrees of freedom far beyond chance
// (about 7 standard deviations), so an honest source never fails.
double chiLimit(int df) { return df + 7.0 * std::sqrt(2.0 * df) + 10; }

}  // namespace

class GeneratorTest : public QObject {
  Q_OBJECT

  QTemporaryDir root_;
  // Created on first use by fx() and destroyed in cleanup(), so each test that needs one gets a
  // fresh database.
  std::unique_ptr<FeatureFixture> fx_;

  // The database, made only by the tests that need one.
  FeatureFixture& fx() {
    if (!fx_) fx_ = std::make_unique<FeatureFixture>();
    return *fx_;
  }
  std::unique_ptr<TfrmGenerate> openDialog() {
    auto dialog = std::make_unique<TfrmGenerate>(*fx().dm, &fx().mainWindow);
    dialog->show();
    return dialog;
  }
  // Writes under the "Generator" section, which the dialog reads when it opens.
  void writeGenerator(const QString& key, int value) { Settings::WriteInt("Generator", key, value); }

 private slots:
  void initTestCase() {
    QVERIFY(root_.isValid());
    // Points the fixture's files at the temporary directory before any test makes a fixture.
    FeatureFixture::UseRoot(root_);
  }
  void cleanup() { fx_.reset(); }

  // ---- the draws -------------------------------------------------------------------------------

  void drawIsTheHighHalfOfTheProduct() {
    // The draw is (x·94) >> 32. Here 0 gives 0, 0xFFFFFFFF gives 93 and 0x80000000 gives 47.
    // valueFor(93, 94) gives 93, and one below it gives 92, which shows valueFor returns the
    // smallest such value.
    ScriptedRandom r{0u, 0xFFFFFFFFu, 0x80000000u, valueFor(93, 94), valueFor(93, 94) - 1};
    QCOMPARE(r.Random(94), 0);
    QCOMPARE(r.Random(94), 93);
    QCOMPARE(r.Random(94), 47);
    QCOMPARE(r.Random(94), 93);
    QCOMPARE(r.Random(94), 92);
  }

  void wordPatternsDrawInTheirOrder() {
    const QStringList words{"able", "bread", "castle", "dove"};
    // The order is word, digit with bound 9, word: index 2 "castle", digit 8, index 1 "bread".
    // wpWordOnly takes one draw, as `draws` confirms.
    ScriptedRandom a{valueFor(2, 4), valueFor(8, 9), valueFor(1, 4)};
    QCOMPARE(MakeWordPassword(words, wpWordDigitWord, a), QStringLiteral("castle8bread"));
    ScriptedRandom b{valueFor(3, 4), valueFor(0, 9)};
    QCOMPARE(MakeWordPassword(words, wpWordDigit, b), QStringLiteral("dove0"));
    ScriptedRandom c{valueFor(0, 4)};
    QCOMPARE(MakeWordPassword(words, wpWordOnly, c), QStringLiteral("able"));
    QCOMPARE(c.draws, 1);
  }

  void rejectedCodesAreDrawnAgain() {
    // Numbers only: "A", "!", then "7"; the case rule applies to letters only.
    ScriptedRandom r{codeValue('A'), codeValue('!'), codeValue('7'), codeValue('~'), codeValue('0')};
    // With numbers only, 'A' and '!' are rejected, '7' is kept, '~' is rejected and '0' is kept.
    // That is five draws for two characters, and the callback runs once per draw.
    int pumped = 0;
    QCOMPARE(MakeRandomPassword({false, true, false}, lcLower, 2, r, [&] { ++pumped; }), QStringLiteral("70"));
    QCOMPARE(r.draws, 5);
    QCOMPARE(pumped, 5);
    // With letters only, lcLower turns 'Q' into 'q', lcUpper turns 'q' into 'Q', and lcMixed keeps
    // each letter as drawn.
    ScriptedRandom lower{codeValue('Q'), codeValue('q')};
    QCOMPARE(MakeRandomPassword({true, false, false}, lcLower, 2, lower), QStringLiteral("qq"));
    ScriptedRandom upper{codeValue('Q'), codeValue('q')};
    QCOMPARE(MakeRandomPassword({true, false, false}, lcUpper, 2, upper), QStringLiteral("QQ"));
    ScriptedRandom mixed{codeValue('Q'), codeValue('q')};
    QCOMPARE(MakeRandomPassword({true, false, false}, lcMixed, 2, mixed), QStringLiteral("Qq"));
    // The empty script proves that no class chosen returns an empty string without drawing, since
    // any draw would throw.
    ScriptedRandom none{};
    QCOMPARE(MakeRandomPassword({false, false, false}, lcLower, 6, none), QString());
  }

  // With "Lower" each letter comes twice as often as each digit.
  void lowerLettersTwiceAsLikelyAsDigits() {
    const auto counts = tally({true, true, false}, lcLower, 6, 20000);  // 120,000 characters
    QVERIFY(!counts.empty());
    // Letters weigh 2 and digits 1, 26·2 + 10 = 62 in all. So under lcLower both cases of a drawn
    // letter end as the same letter.
    auto weights = weightsOf(kLower, 2.0);
    for (auto& [c, w] : weightsOf(kDigits, 1.0)) weights[c] = w;
    int letters = 0, digits = 0;
    for (auto& [c, n] : counts) {
      // Any character outside the 36 weighted ones fails at once.
      QVERIFY2(weights.count(c), qPrintable(QString("unexpected character %1").arg(c)));
      (c.isDigit() ? digits : letters) += n;
    }
    // 36 categories give 35 degrees of freedom, and chiLimit(35) ≈ 35 + 58.6 + 10 ≈ 103.6.
    QVERIFY(chiSquare(counts, weights) < chiLimit(35));
    // Letters make 52 of every 62 characters: 0.8387, within 7 standard deviations.
    const double share = double(letters) / (letters + digits);
    // The standard deviation of the share is sqrt(p(1−p)/n) ≈ 0.00106 for p = 52/62 and n =
    // 120,000, so the limit is about 0.0074.
    QVERIFY2(std::abs(share - 52.0 / 62.0) < 7 * std::sqrt(0.8387 * 0.1613 / 120000), qPrintable(QString::number(share)));
  }

  // Each setting with one class only gives exactly that class, evenly.
  void everyClassOnlySetting_data() {
    QTest::addColumn<bool>("letters");
    QTest::addColumn<bool>("numbers");
    QTest::addColumn<bool>("special");
    QTest::addColumn<int>("letterCase");
    QTest::addColumn<QString>("allowed");
    QTest::newRow("letters lower") << true << false << false << int(lcLower) << kLower;
    // Mixed case allows all 52 letters. For the numbers row the case setting has no effect.
    QTest::newRow("letters mixed") << true << false << false << int(lcMixed) << kLower + kUpper;
    QTest::newRow("letters upper") << true << false << false << int(lcUpper) << kUpper;
    QTest::newRow("numbers") << false << true << false << int(lcLower) << kDigits;
    QTest::newRow("special") << false << false << true << int(lcMixed) << kSpecial;
  }
  void everyClassOnlySetting() {
    QFETCH(bool, letters);
    QFETCH(bool, numbers);
    QFETCH(bool, special);
    QFETCH(int, letterCase);
    QFETCH(QString, allowed);
    // 2500 passwords of 20 give 50,000 characters.
    const auto counts = tally({letters, numbers, special}, letterCase, 20, 2500);  // 50,000 characters
    QVERIFY(!counts.empty());
    // Equal sizes plus the containment check below prove the set of characters drawn is exactly
    // `allowed`.
    QCOMPARE(int(counts.size()), int(allowed.size()));  // every allowed character appears, nothing else
    for (auto& [c, n] : counts) QVERIFY2(allowed.contains(c), qPrintable(QString(c)));
    QVERIFY(chiSquare(counts, weightsOf(allowed, 1.0)) < chiLimit(int(allowed.size()) - 1));
  }

  void mixedCaseWithSpecialIsUniformOverAllCodes() {
    // 60,000 characters over 94 codes gives about 638 each.
    const auto counts = tally({true, true, true}, lcMixed, 20, 3000);
    QCOMPARE(int(counts.size()), 94);
    QVERIFY(chiSquare(counts, weightsOf(kLower + kUpper + kDigits + kSpecial, 1.0)) < chiLimit(93));
  }

  void wordPlusDigitNeverEndsInNine() {
    const QStringList words = WordList::Load();
    TSystemRandom random;
    std::map<QChar, int> digits;
    for (int i = 0; i < 20000; ++i) {
      const QString p = MakeWordPassword(words, wpWordDigit, random);
      // A word of 4 to 6 letters plus one digit makes 5 to 7 characters.
      QVERIFY(p.size() >= 5 && p.size() <= 7);
      QVERIFY(p.at(p.size() - 1).isDigit());
      ++digits[p.at(p.size() - 1)];
      QVERIFY(words.contains(p.left(p.size() - 1)));
    }
    // The digit is drawn with bound 9, so only 0 to 8 occur. All nine must appear, and evenly.
    QCOMPARE(digits.count(QChar('9')), std::size_t(0));
    QCOMPARE(int(digits.size()), 9);
    QVERIFY(chiSquare(digits, weightsOf("012345678", 1.0)) < chiLimit(8));
    const QString two = MakeWordPassword(words, wpWordDigitWord, random);
    QVERIFY(QRegularExpression("^[a-z]{4,6}[0-8][a-z]{4,6}$").match(two).hasMatch());
  }

  void wordListHasItsForm() {
    // Equal counts of '\n', "\r\n" and '\r' mean every line ends in CRLF and there is no stray CR.
    const QByteArray raw = WordList::Raw();
    QCOMPARE(raw.size(), 194276);
    QVERIFY(raw.endsWith("\r\n"));
    QCOMPARE(raw.count('\n'), 26661);
    QCOMPARE(raw.count("\r\n"), 26661);
    QCOMPARE(raw.count('\r'), 26661);
    const QStringList words = WordList::Load();
    QCOMPARE(words.size(), 26661);
    std::map<int, int> byLength;
    const QRegularExpression form("^[a-z]{4,6}$");
    for (int i = 0; i < words.size(); ++i) {
      QVERIFY2(form.match(words[i]).hasMatch(), qPrintable(words[i]));
      // Strictly increasing means the list is sorted with no duplicates.
      if (i > 0) QVERIFY2(words[i - 1] < words[i], qPrintable(words[i]));  // sorted, distinct
      ++byLength[int(words[i].size())];
    }
    // 5094 + 8824 + 12743 = 26661, so every word is 4, 5 or 6 letters long.
    QCOMPARE(byLength[4], 5094);
    QCOMPARE(byLength[5], 8824);
    QCOMPARE(byLength[6], 12743);
  }

  void strengthFigures() {
    // log2(26661) ≈ 14.70 bits. Word-digit-word adds a second word and log2 9 for the digit, about
    // 32.57 bits.
    QCOMPARE(WordPasswordBits(26661, wpWordOnly), std::log2(26661.0));
    QCOMPARE(WordPasswordBits(26661, wpWordDigitWord), 2 * std::log2(26661.0) + std::log2(9.0));
    // Mixed case over all classes: 94 equally likely characters.
    QVERIFY(std::abs(RandomPasswordBits({true, true, true}, lcMixed, 10) - 10 * std::log2(94.0)) < 1e-9);
    // Lower, letters and numbers: 26 letters at 2/62 and 10 digits at 1/62.
    const double perChar = 26 * (2.0 / 62) * std::log2(31.0) + 10 * (1.0 / 62) * std::log2(62.0);
    // Under lcLower each letter has probability 2/62, giving log2 31 bits, and each digit 1/62,
    // giving log2 62 bits. The per-character figure is about 4.15 + 0.96 = 5.11 bits, and about
    // 30.7 bits for six characters.
    QVERIFY(std::abs(RandomPasswordBits({true, true, false}, lcLower, 6) - 6 * perChar) < 1e-9);
    QCOMPARE(RandomPasswordBits({false, false, false}, lcLower, 6), 0.0);
    // The words at the edges: below 40 weak, below 64 fair, from 64 strong.
    QCOMPARE(Strength::Word(39.9), QStringLiteral("weak"));
    QCOMPARE(Strength::Word(40), QStringLiteral("fair"));
    QCOMPARE(Strength::Word(63.9), QStringLiteral("fair"));
    QCOMPARE(Strength::Word(64), QStringLiteral("strong"));
    // Zero bits give no word at all.
    QCOMPARE(Strength::Word(0), QString());
  }

  // ---- the dialog ------------------------------------------------------------------------------

  void opensWithDefaultsAndMakesPasswords() {
    // The dialog opens on an account, so one is added first.
    fx().AddAccount("Misc Accounts", "Bank");
    auto dialog = openDialog();
    QCOMPARE(dialog->windowTitle(), QStringLiteral(" Password Generator"));
    QCOMPARE(dialog->txtPassword->text(), QString());
    QCOMPARE(dialog->TypeIndex(), 0);
    QCOMPARE(dialog->CaseIndex(), 0);
    QCOMPARE(dialog->txtLength->value(), 6);
    QVERIFY(dialog->chkLetter->isChecked() && dialog->chkNumber->isChecked() && !dialog->chkSpecial->isChecked());
    QCOMPARE(dialog->focusWidget(), dialog->cmdHard);
    QTest::mouseClick(dialog->cmdHard, Qt::LeftButton);
    QVERIFY(QRegularExpression("^[a-z0-9]{6}$").match(dialog->txtPassword->text()).hasMatch());
    // Six characters of lower letters and numbers come to about 30.7 bits, below 40, hence "weak".
    QVERIFY(dialog->lblStrength->text().contains("bits (weak)"));
    // Button 1 is the type whose output matches word, digit 0–8, word.
    dialog->RGTypeButtons->button(1)->click();
    QTest::mouseClick(dialog->cmdCreateEasy, Qt::LeftButton);
    QVERIFY(QRegularExpression("^[a-z]{4,6}[0-8][a-z]{4,6}$").match(dialog->txtPassword->text()).hasMatch());
    // Copy puts the whole box on the clipboard.
    QTest::mouseClick(dialog->cmdCopy, Qt::LeftButton);
    QCOMPARE(QApplication::clipboard()->text(), dialog->txtPassword->text());
    // The copy also carries the KDE password-manager hint, so clipboard managers can treat it as
    // secret.
    QCOMPARE(QApplication::clipboard()->mimeData()->data("x-kde-passwordManagerHint"), QByteArray("secret"));
    // Centred on the main window, halves truncated.
    const QRect main = fx().mainWindow.frameGeometry();
    // Both halves use integer division, so odd widths are rounded down.
    QCOMPARE(dialog->frameGeometry().left(), main.left() + main.width() / 2 - dialog->frameGeometry().width() / 2);
  }

  void noClassChosenIsRefused() {
    fx().AddAccount("Misc Accounts", "Bank");
    MessageBox::Script script;
    auto dialog = openDialog();
    dialog->chkLetter->setChecked(false);
    dialog->chkNumber->setChecked(false);
    dialog->txtPassword->setText("typed");
    // With no class chosen the click is refused with an Information box and the typed text is left
    // in place.
    QTest::mouseClick(dialog->cmdHard, Qt::LeftButton);
    QCOMPARE(script.LastText(), QStringLiteral("Please specify any combination of letters, numbers or special characters"));
    QCOMPARE(script.Boxes().back().icon, QMessageBox::Information);
    QCOMPARE(dialog->txtPassword->text(), QStringLiteral("typed"));
    // The box brought back the saved choices.
    QVERIFY(dialog->chkLetter->isChecked() && dialog->chkNumber->isChecked());
  }

  void outOfRangeSettingsLeaveTheControls() {
    fx().AddAccount("Misc Accounts", "Bank");
    // Easy 5, Length 0 and Case 3 are out of range and leave the defaults, while Special, a bool,
    // is applied.
    writeGenerator("Easy", 5);
    writeGenerator("Length", 0);
    writeGenerator("Case", 3);
    Settings::WriteBool("Generator", "Special", true);
    auto dialog = openDialog();
    QCOMPARE(dialog->TypeIndex(), 0);
    QCOMPARE(dialog->txtLength->value(), 6);
    QCOMPARE(dialog->CaseIndex(), 0);
    QVERIFY(dialog->chkSpecial->isChecked());
    // 2, 99 and 2 are accepted. A length of 100 is refused again, so the accepted lengths stop at
    // 99.
    writeGenerator("Easy", 2);
    writeGenerator("Length", 99);
    writeGenerator("Case", 2);
    auto second = openDialog();
    QCOMPARE(second->TypeIndex(), 2);
    QCOMPARE(second->txtLength->value(), 99);
    QCOMPARE(second->CaseIndex(), 2);
    writeGenerator("Length", 100);
    auto third = openDialog();
    QCOMPARE(third->txtLength->value(), 6);
  }

  void emptyBoxOnOkStays() {
    fx().AddAccount("Misc Accounts", "Bank");
    MessageBox::Script script;
    auto dialog = openDialog();
    // Whitespace alone counts as no password.
    dialog->txtPassword->setText("  \t ");
    QTest::mouseClick(dialog->cmdOK, Qt::LeftButton);
    QCOMPARE(script.LastText(), QStringLiteral("No Password has been generated. Please generate a password or press Cancel"));
    QCOMPARE(script.Boxes().back().icon, QMessageBox::NoIcon);
    QVERIFY(dialog->isVisible());
    QCOMPARE(dialog->result(), int(QDialog::Rejected));
    // The account is not put into edit state.
    QCOMPARE(fx().dm->qryPasswords.State(), TDataSetState::dsBrowse);
  }

  void okWithoutChangeWritesNothingButSavesSettings() {
    // The stored password is loaded into the box when the dialog opens.
    fx().AddAccount("Misc Accounts", "Bank", {{"Password", "stored-1"}});
    MessageBox::Script script;
    auto dialog = openDialog();
    QCOMPARE(dialog->txtPassword->text(), QStringLiteral("stored-1"));
    dialog->txtLength->setValue(12);
    dialog->RGCaseButtons->button(2)->click();
    dialog->chkSpecial->setChecked(true);
    QTest::mouseClick(dialog->cmdOK, Qt::LeftButton);
    // The box still holds the stored password, so no question is asked and nothing is written. The
    // settings are saved all the same.
    QVERIFY(script.Boxes().empty());
    QCOMPARE(dialog->result(), int(QDialog::Accepted));
    QCOMPARE(fx().dm->qryPasswords.State(), TDataSetState::dsBrowse);
    QCOMPARE(Settings::ReadInt("Generator", "Length", 0), 12);
    QCOMPARE(Settings::ReadInt("Generator", "Case", 0), 2);
    // A default of 9 shows that Easy was written with the type index 0.
    QCOMPARE(Settings::ReadInt("Generator", "Easy", 9), 0);
    QCOMPARE(Settings::ReadBool("Generator", "Special", false), true);
    QCOMPARE(Settings::ReadBool("Generator", "Letter", false), true);
  }

  void replacingAskesFirstAndCancelStays() {
    // The stored password, quotes included, is quoted verbatim in the question.
    fx().AddAccount("Misc Accounts", "Bank", {{"Password", "old \"pw\""}});
    MessageBox::Script script;
    auto dialog = openDialog();
    dialog->txtPassword->setText("brandnew");
    // Queues the reply the next message box returns.
    script.Answer({QMessageBox::Cancel});
    QTest::mouseClick(dialog->cmdOK, Qt::LeftButton);
    QCOMPARE(script.LastText(), QStringLiteral("Are you sure you want to replace the current password: \"old \"pw\"\" ?"));
    QCOMPARE(script.Boxes().back().buttons, QMessageBox::Yes | QMessageBox::Cancel);
    QVERIFY(dialog->isVisible());
    // Cancel puts the stored password back in the box and writes no settings file.
    QCOMPARE(dialog->txtPassword->text(), QStringLiteral("old \"pw\""));  // back to the stored one
    QCOMPARE(fx().dm->qryPasswords.State(), TDataSetState::dsBrowse);
    QVERIFY(!QFile::exists(Settings::FilePath()));

    dialog->txtPassword->setText("brandnew");
    dialog->txtLength->setValue(9);
    script.Answer({QMessageBox::Yes});
    QTest::mouseClick(dialog->cmdOK, Qt::LeftButton);
    QCOMPARE(dialog->result(), int(QDialog::Accepted));
    // Written, left in edit state for the main window's Save and Undo.
    QCOMPARE(fx().dm->qryPasswords.State(), TDataSetState::dsEdit);
    QCOMPARE(fx().dm->qryPasswords.FieldByName("Password").AsString(), QStringLiteral("brandnew"));
    QCOMPARE(Settings::ReadInt("Generator", "Length", 0), 9);
    // Undo gives the stored password back.
    fx().dm->qryPasswords.Cancel();
    QCOMPARE(fx().dm->qryPasswords.FieldByName("Password").AsString(), QStringLiteral("old \"pw\""));
  }

  void noQuestionWithoutStoredPasswordOrWhenSwitchedOff() {
    // With no stored password there is nothing to replace, so no question is asked.
    fx().AddAccount("Misc Accounts", "Bank");
    MessageBox::Script script;
    auto dialog = openDialog();
    dialog->txtPassword->setText("first");
    QTest::mouseClick(dialog->cmdOK, Qt::LeftButton);
    QVERIFY(script.Boxes().empty());
    QCOMPARE(fx().dm->qryPasswords.FieldByName("Password").AsString(), QStringLiteral("first"));
    // Posting stores "first", so the next dialog has a stored password to replace.
    fx().dm->qryPasswords.Post();

    fx().dm->qryOptions.Edit();
    // Turning promptpassword off drops the question even though a stored password exists.
    fx().dm->qryOptions.FieldByName("promptpassword").setAsBoolean(false);
    fx().dm->qryOptions.Post();
    auto second = openDialog();
    QCOMPARE(second->txtPassword->text(), QStringLiteral("first"));
    second->txtPassword->setText("second");
    QTest::mouseClick(second->cmdOK, Qt::LeftButton);
    QVERIFY(script.Boxes().empty());
    QCOMPARE(second->result(), int(QDialog::Accepted));
    fx().dm->qryPasswords.Post();
    // Refresh re-reads the record, proving "second" reached the database.
    fx().dm->qryPasswords.Refresh();
    QCOMPARE(fx().dm->qryPasswords.FieldByName("Password").AsString(), QStringLiteral("second"));
  }

  void cancelAndEscapeChangeNothing() {
    fx().AddAccount("Misc Accounts", "Bank", {{"Password", "kept"}});
    auto dialog = openDialog();
    dialog->txtPassword->setText("other");
    dialog->txtLength->setValue(20);
    QTest::mouseClick(dialog->cmdCancel, Qt::LeftButton);
    QCOMPARE(dialog->result(), int(QDialog::Rejected));
    auto second = openDialog();
    second->txtPassword->setText("other");
    // Escape closes the dialog the same way Cancel does.
    QTest::keyClick(second.get(), Qt::Key_Escape);
    QVERIFY(!second->isVisible());
    QCOMPARE(fx().dm->qryPasswords.State(), TDataSetState::dsBrowse);
    QCOMPARE(fx().dm->qryPasswords.FieldByName("Password").AsString(), QStringLiteral("kept"));
    // No settings file means neither Cancel nor Escape saved the length of 20.
    QVERIFY(!QFile::exists(Settings::FilePath()));
  }
};

QTEST_MAIN(GeneratorTest)
#include "generator_test.moc"
