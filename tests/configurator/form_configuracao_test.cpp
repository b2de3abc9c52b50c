/*
 * Tests how the window loads its settings file and how btGravar writes it back: defaults, order of
 * keys, encodings, refusals and everything that must stay untouched. The usual path is to write a
 * file, call Open, which reads it into the boxes, change some boxes, press the button and compare
 * the notices and the file's exact bytes. Open replaces the window but notifier_ stays, so a test
 * that compares notices over several rounds has to clear them in between.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <QLineEdit>

#include "configurator/minutes_spin_box.h"
#include "tests/configurator/form_fixture.h"

namespace velquor::configurator {
namespace {

using velquor::testing::ReadFileBytes;
using velquor::testing::WriteFileBytes;

class FormConfiguracaoTest : public FormFixture {
 protected:
  // EXPECT rather than ASSERT, since the ASSERT macros work only in functions that return void. A
  // control that isn't found, or has another type than Control, is reported and comes back as
  // null.
  template <typename Control = QWidget>
  Control* Find(const char* name) {
    auto* control = form_->findChild<Control*>(QLatin1String(name));
    EXPECT_NE(control, nullptr) << name;
    return control;
  }

  // Leaves earlier notices in place, unlike NoticesOf, so they add up from one press to the next.
  void Gravar() { Press(form_->btGravar); }

  Notice Saved(const std::string& file) const {
    return {Notice::kInformation, QString::fromStdString("Arquivo Ini Gravado :" + file)};
  }
};

TEST_F(FormConfiguracaoTest, WithoutSettingsFileOpensWithDefaultsAndGravarCreatesTheSixKeys) {
  Open();
  for (const char* name : {"EditBancoOracle", "EditUsuarioOracle", "EditSenhaOracle",
                           "EditBancoFirebird", "editTNS"}) {
    EXPECT_EQ(Find<QLineEdit>(name)->text(), QString()) << name;
  }
  EXPECT_EQ(form_->EditTempo->text(), QStringLiteral("5"));

  Gravar();

  const std::string file = folder_.File("Velquor.INI");
  EXPECT_EQ(notifier_.notices, std::vector<Notice>{Saved(file)});
  // Each key was added at the end of the section, so the lines show the order of the writes.
  EXPECT_EQ(ReadFileBytes(file),
            "[QVIntegracao]\r\nORACLE=\r\nUU=\r\nSS=\r\nFIREBIRD=\r\nMINUTOS=5\r\nTNS=\r\n");
  struct stat info {};
  ASSERT_EQ(stat(file.c_str(), &info), 0);
  // The mask drops the file type from st_mode; 0600 lets the owner read and write and gives nobody
  // else access.
  EXPECT_EQ(info.st_mode & 0777, 0600u);  // it holds a password
}

TEST_F(FormConfiguracaoTest, LoadsTheSixKeysFromTheFileWhateverTheCaseOfItsName) {
  const std::string file = folder_.File("velquor.ini");
  // The section and one key are in lower case, so their names must be found in either case too.
  WriteFileBytes(file,
                 "[qvintegracao]\r\nORACLE=orcl\r\nuu=integ\r\nSS=segredo\r\n"
                 "FIREBIRD=localhost:/dados/banco.fdb\r\nMINUTOS=15\r\nTNS=/opt/tns\r\n");
  Open();
  EXPECT_EQ(form_->EditBancoOracle->text(), QStringLiteral("orcl"));
  EXPECT_EQ(form_->EditUsuarioOracle->text(), QStringLiteral("integ"));
  EXPECT_EQ(form_->EditSenhaOracle->text(), QStringLiteral("segredo"));
  EXPECT_EQ(form_->EditBancoFirebird->text(), QStringLiteral("localhost:/dados/banco.fdb"));
  EXPECT_EQ(form_->EditTempo->value(), 15);
  EXPECT_EQ(form_->editTNS->text(), QStringLiteral("/opt/tns"));

  Gravar();
  // The notice names velquor.ini: saving goes to the file that was found, not to a second one
  // spelled Velquor.INI.
  EXPECT_EQ(notifier_.notices, std::vector<Notice>{Saved(file)});
}

TEST_F(FormConfiguracaoTest, AStoredMinutosThatIsNotAWholeNumberOpensAsFive) {
  // A number at the start isn't taken by itself: 10min doesn't open as 10, nor 1.5 as 1.
  for (const char* stored : {"10min", "cinco", "", "1.5"}) {
    WriteFileBytes(folder_.File("Velquor.INI"),
                   std::string("[QVIntegracao]\r\nMINUTOS=") + stored + "\r\n");
    Open();
    EXPECT_EQ(form_->EditTempo->text(), QStringLiteral("5")) << stored;
  }
}

TEST_F(FormConfiguracaoTest, MinutesAreSavedAsTheWholeNumberOfTheBoxOrZero) {
  const struct {
    const char* typed;
    // An empty or unfinished text is saved as 0, and so is "1,5", which isn't cut to 1. "+20"
    // loses its sign.
    const char* saved;
  } cases[] = {{"", "0"}, {"-", "0"}, {"-15", "-15"}, {"+20", "20"}, {"1,5", "0"}};
  Open();
  for (const auto& c : cases) {
    // Setting the text of the inner line edit bypasses the key presses, which the box may refuse.
    form_->EditTempo->findChild<QLineEdit*>()->setText(QString::fromUtf8(c.typed));
    Gravar();
    // The line break is part of the search, so an expected 20 can't be found in a longer value
    // such as 200.
    EXPECT_NE(ReadFileBytes(folder_.File("Velquor.INI")).find(std::string("MINUTOS=") + c.saved +
                                                              "\r\n"),
              std::string::npos)
        << c.typed;
  }
}

TEST_F(FormConfiguracaoTest, GravarKeepsEverythingElseInTheFileAndWritesTextsAsTyped) {
  const std::string before =
      "; configuração do serviço\r\n"
      "[Outra]\r\nORACLE=nao mexer\r\n"
      "[QVIntegracao]\r\n"
      "NOME_TABELA=OUTRO.TABELA\r\n"
      "ORACLE=antigo\r\n"
      "FIELD_ACAO=ACAO2\r\nFIELD_STATUS=SITUACAO\r\n"
      "MINUTOS=30\r\n"
      "\r\n"
      "[Depois]\r\nX=1\r\n";
  WriteFileBytes(folder_.File("Velquor.INI"), before);
  Open();
  // The blanks around these three values must reach the file; trimming them would change a
  // password such as "s ".
  form_->EditBancoOracle->setText(QStringLiteral("  orcl  "));
  form_->EditUsuarioOracle->setText(QStringLiteral(" u"));
  form_->EditSenhaOracle->setText(QStringLiteral("s "));

  Gravar();

  // ORACLE and MINUTOS change where they stand, while the ORACLE of [Outra] keeps its value. The
  // four missing keys go after the last line of the section, ahead of the blank line that parts it
  // from [Depois].
  EXPECT_EQ(ReadFileBytes(folder_.File("Velquor.INI")),
            "; configuração do serviço\r\n"
            "[Outra]\r\nORACLE=nao mexer\r\n"
            "[QVIntegracao]\r\n"
            "NOME_TABELA=OUTRO.TABELA\r\n"
            "ORACLE=  orcl  \r\n"
            "FIELD_ACAO=ACAO2\r\nFIELD_STATUS=SITUACAO\r\n"
            "MINUTOS=30\r\n"
            "UU= u\r\nSS=s \r\nFIREBIRD=\r\nTNS=\r\n"
            "\r\n"
            "[Depois]\r\nX=1\r\n");
}

TEST_F(FormConfiguracaoTest, AnUnwritableFileShowsOnlyTheErrorBoxAndTheWindowStaysUsable) {
  const std::string file = folder_.File("Velquor.INI");
  const std::string before = "[QVIntegracao]\r\nUU=antigo\r\n";
  WriteFileBytes(file, before);
  // The file stays readable, so Open still loads it and only the save fails.
  ASSERT_EQ(chmod(file.c_str(), 0444), 0);
  Open();
  form_->EditBancoOracle->setText(QStringLiteral("novo"));

  Gravar();

  const Notice refused{Notice::kError, QString::fromStdString("Unable to write to " + file + ".")};
  EXPECT_EQ(notifier_.notices, std::vector<Notice>{refused});
  EXPECT_EQ(ReadFileBytes(file), before);

  // The same window saves as soon as the file can be written, without being opened again.
  ASSERT_EQ(chmod(file.c_str(), 0644), 0);
  EXPECT_EQ(NoticesOf(form_->btGravar), std::vector<Notice>{Saved(file)});
}

// Whatever the boxes hold comes back byte for byte, in a new file, a plain ASCII one or a UTF-8
// one; a file that holds Windows-1252 text keeps it and refuses what it can't hold.
TEST_F(FormConfiguracaoTest, NothingTypedIsLostOrStoredAsAnotherCharacter) {
  const std::string password = "Жук数据";
  const std::string path = "/dados/Ñandú/база.fdb";
  const std::string ss = "SS=" + password + "\r\n";
  const std::string firebird = "FIREBIRD=" + path + "\r\n";
  // A new file and a plain ASCII one get a UTF-8 byte order mark (EF BB BF) once such text is
  // stored. The third already holds UTF-8 text and gets no mark; its section line keeps the bare
  // \n, while lines written now end in \r\n.
  const struct {
    const char* name;
    std::string before, after;
  } cases[] = {
      {"new", "",
       "\xEF\xBB\xBF[QVIntegracao]\r\nORACLE=\r\nUU=\r\n" + ss + firebird + "MINUTOS=5\r\nTNS=\r\n"},
      {"ASCII", "[QVIntegracao]\r\nSS=x\r\n",
       "\xEF\xBB\xBF[QVIntegracao]\r\n" + ss + "ORACLE=\r\nUU=\r\n" + firebird + "MINUTOS=5\r\n"
       "TNS=\r\n"},
      {"UTF-8", "[QVIntegracao]\nTNS=/opt/configuração\n",
       "[QVIntegracao]\nTNS=\r\nORACLE=\r\nUU=\r\n" + ss + firebird + "MINUTOS=5\r\n"},
  };
  const std::string file = folder_.File("Velquor.INI");
  for (const auto& c : cases) {
    // Each case starts without the file of the one before; an empty "before" means that there is
    // none at all.
    unlink(file.c_str());
    if (!c.before.empty()) WriteFileBytes(file, c.before);
    Open();
    for (QLineEdit* edit : {form_->EditBancoOracle, form_->EditUsuarioOracle, form_->editTNS})
      edit->clear();
    form_->EditSenhaOracle->setText(QString::fromStdString(password));
    form_->EditBancoFirebird->setText(QString::fromStdString(path));
    notifier_.notices.clear();
    Gravar();
    EXPECT_EQ(notifier_.notices, std::vector<Notice>{Saved(file)}) << c.name;
    EXPECT_EQ(ReadFileBytes(file), c.after) << c.name;
    // A second window reads the file back, which shows that loading and saving agree on the
    // encoding.
    Open();
    EXPECT_EQ(form_->EditSenhaOracle->text().toStdString(), password) << c.name;
    EXPECT_EQ(form_->EditBancoFirebird->text().toStdString(), path) << c.name;
  }
}

TEST_F(FormConfiguracaoTest, AValueTheFileCannotHoldShowsTheErrorBoxAndWritesNothing) {
  const std::string file = folder_.File("Velquor.INI");
  // The byte C3 followed by the letter O isn't valid UTF-8, so the file has to be taken as
  // Windows-1252, where C3 is Ã.
  const std::string before = "[QVIntegracao]\r\nNOME_TABELA=CONEX\xC3O\r\nSS=antigo\r\n";
  const std::string refused = "Unable to write to " + file + ": the value of ";
  // The error names the key and the first character that doesn't fit, as Ж out of Жук数据. A line
  // break is refused in any encoding: it would put NOME_TABELA=x on a line of its own, as another
  // key.
  const struct {
    // A pointer to member, because each case opens a new window and the box has to be taken from
    // that one.
    QLineEdit* TFormConfiguracao::*edit;
    const char* typed;
    std::string error;
  } cases[] = {
      {&TFormConfiguracao::EditSenhaOracle, "Жук数据",
       refused + "SS holds \"Ж\", which this Windows-1252 file cannot hold."},
      {&TFormConfiguracao::editTNS, "/opt/数据",
       refused + "TNS holds \"数\", which this Windows-1252 file cannot hold."},
      {&TFormConfiguracao::EditUsuarioOracle, "pw\r\nNOME_TABELA=x",
       refused + "UU holds a line break."},
  };
  for (const auto& c : cases) {
    WriteFileBytes(file, before);
    Open();
    // ORACLE gets a value that could be stored. That the file still doesn't change shows that one
    // refused value holds back the others as well.
    form_->EditBancoOracle->setText(QStringLiteral("escrito antes?"));
    (form_.get()->*c.edit)->setText(QString::fromUtf8(c.typed));
    Gravar();
    EXPECT_EQ(notifier_.notices, (std::vector<Notice>{{Notice::kError,
                                                       QString::fromStdString(c.error)}}))
        << c.typed;
    EXPECT_EQ(ReadFileBytes(file), before) << c.typed;
    notifier_.notices.clear();
  }
  // What Windows-1252 holds is saved in it.
  form_->EditUsuarioOracle->clear();
  // In Windows-1252 ç, ã and € take one byte each: E7, E3 and 80.
  form_->EditSenhaOracle->setText(QStringLiteral("ção€"));
  Gravar();
  EXPECT_NE(ReadFileBytes(file).find("SS=\xE7\xE3o\x80\r\n"), std::string::npos);
}

TEST_F(FormConfiguracaoTest, ARefusedKeyInTheMinutesBoxBeepsAndChangesNothing) {
  Open();
  QTest::keyClick(form_->EditTempo, Qt::Key_X);
  QTest::keyClick(form_->EditTempo, Qt::Key_Return);
  EXPECT_EQ(form_->EditTempo->text(), QStringLiteral("5"));
  // One beep for each of the two keys, with no text and no box.
  EXPECT_EQ(notifier_.notices, (std::vector<Notice>{{Notice::kBeep, {}}, {Notice::kBeep, {}}}));
}

}  // namespace
}  // namespace velquor::configurator
