#include "integration/settings/settings.h"

#include <gtest/gtest.h>

#include "tests/support/scratch_folder.h"

namespace velquor {
namespace {

using testing::ScratchFolder;
using testing::WriteFileBytes;

const char kDefaultQuery[] =
    "SELECT \r\n"
    "TAB.ACAO,\r\n"
    "TAB.DADOS,\r\n"
    "TAB.DT_H_GRAV,\r\n"
    "TAB.ERRO,\r\n"
    "TAB.HORA,\r\n"
    "TAB.TIPO,\r\n"
    "TAB.VERSAO,\r\n"
    "TAB.STATUS,\r\n"
    "TAB.ROWID\r\n"
    " FROM tarsinel.\"INTERFACE_ORCL\" TAB \r\n"
    " WHERE TAB.STATUS= 'A' \r\n"
    " ORDER BY TAB.ROWID \r\n"
    " FETCH FIRST 999 ROWS ONLY";

TEST(Settings, NoFileGivesEveryDefault) {
  ScratchFolder dir;
  const CamposConfiguracao c = LerConfiguracao(SettingsFilePath(dir.path()));
  EXPECT_EQ(c.CAMINHO_ORACLE, "");
  EXPECT_EQ(c.USUARIO_ORACLE, "");
  EXPECT_EQ(c.SENHA_ORACLE, "");
  EXPECT_EQ(c.CAMINHO_FIREBIRD, "");
  EXPECT_EQ(c.TNSPATH, "");
  EXPECT_EQ(c.MINUTOS, 300000);
  EXPECT_EQ(c.PASSES_SEGUIDAS, 1);
  EXPECT_EQ(c.NOME_TABELA, "tarsinel.\"INTERFACE_ORCL\"");
  EXPECT_EQ(c.USUARIO_FIREBIRD, "TAVUN");
  EXPECT_EQ(c.SENHA_FIREBIRD, "vel2tq9");
  EXPECT_EQ(c.SQL_ORACLE, kDefaultQuery);
}

TEST(Settings, MinutesBecomeWrappingMilliseconds) {
  struct Case {
    std::string line;
    int32_t ms;
  };
  const Case cases[] = {
      {"MINUTOS=10", 600000},  {"MINUTOS= 10 ", 600000}, {"MINUTOS=0x0A", 600000},
      {"MINUTOS=$A", 600000},  {"MINUTOS=10min", 300000}, {"MINUTOS=", 300000},
      {"MINUTOS=0", 0},        {"MINUTOS=-1", -60000},   {"MINUTOS=71583", 12704},
      {"", 300000},
  };
  ScratchFolder dir;
  for (const auto& c : cases) {
    WriteFileBytes(dir.File("Velquor.ini"), "[QVIntegracao]\r\n" + c.line + "\r\n");
    EXPECT_EQ(LerConfiguracao(SettingsFilePath(dir.path())).MINUTOS, c.ms) << c.line;
  }
}

TEST(Settings, PassesInARowAreOneAtLeast) {
  const std::pair<std::string, int32_t> cases[] = {
      {"PASSES_SEGUIDAS=20", 20}, {"PASSES_SEGUIDAS=0", 1}, {"PASSES_SEGUIDAS=-3", 1}, {"PASSES_SEGUIDAS=x", 1}};
  ScratchFolder dir;
  for (const auto& [line, passes] : cases) {
    WriteFileBytes(dir.File("Velquor.ini"), "[QVIntegracao]\r\n" + line + "\r\n");
    EXPECT_EQ(LerConfiguracao(SettingsFilePath(dir.path())).PASSES_SEGUIDAS, passes) << line;
  }
}

TEST(Settings, NamesArePastedIntoTheQueryUnchanged) {
  ScratchFolder dir;
  WriteFileBytes(dir.File("Velquor.INI"),
                 "[qvintegracao]\r\norACLE=db\r\nFIELD_STATUS=\r\nNOME_TABELA=OUTRO.TABELA\r\n");
  const CamposConfiguracao c = LerConfiguracao(SettingsFilePath(dir.path()));
  EXPECT_EQ(c.CAMINHO_ORACLE, "db");
  EXPECT_NE(c.SQL_ORACLE.find("\r\nTAB.,\r\nTAB.ROWID\r\n"), std::string::npos);
  EXPECT_NE(c.SQL_ORACLE.find("\r\n FROM OUTRO.TABELA TAB \r\n"), std::string::npos);
  EXPECT_NE(c.SQL_ORACLE.find("\r\n WHERE TAB.= 'A' \r\n"), std::string::npos);
}

TEST(Settings, SettingsFileIsFoundWithoutRegardToCase) {
  ScratchFolder dir;
  EXPECT_EQ(SettingsFilePath(dir.path()), dir.File("Velquor.ini"));
  WriteFileBytes(dir.File("VELQUOR.INI"), "");
  EXPECT_EQ(SettingsFilePath(dir.path()), dir.File("VELQUOR.INI"));
}

}  // namespace
}  // namespace velquor
