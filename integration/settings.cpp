/*
 * Reads the settings file into a CamposConfiguracao and derives the Oracle source query from it.
 * LerConfiguracao fetches each key from one section with its default, turns the period into
 * milliseconds, and calls MontarSqlOracle at the end, because the query is assembled from the
 * table and column names read before it.
 */
#include "integration/settings.h"

#include "integration/profile_file.h"
#include "integration/program_folder.h"

namespace velquor {

std::string SettingsFilePath(const std::string& folder) {
  return FindFileIgnoringCase(folder, kSettingsFileName);
}

CamposConfiguracao LerConfiguracao(const std::string& path) {
  const ProfileFile file(path);
  auto text = [&](const char* key, const char* default_value) {
    return file.ReadString(kSettingsSection, key, default_value);
  };
  CamposConfiguracao c;
  c.CAMINHO_ORACLE = text("ORACLE", "");
  c.USUARIO_ORACLE = text("UU", "");
  c.SENHA_ORACLE = text("SS", "");
  c.CAMINHO_FIREBIRD = text("FIREBIRD", "");
  // Unsigned arithmetic lets a large value wrap where signed overflow would be undefined: 5 gives
  // 300000 ms, while 35792 gives 2147520000, stored as -2147447296.
  const auto minutes = static_cast<uint32_t>(file.ReadInteger(kSettingsSection, "MINUTOS", 5));
  c.MINUTOS = static_cast<int32_t>(minutes * 60u * 1000u);
  c.TNSPATH = text("TNS", "");
  c.NOME_TABELA = text("NOME_TABELA", "tarsinel.\"INTERFACE_ORCL\"");
  c.FIELD_ACAO = text("FIELD_ACAO", "ACAO");
  c.FIELD_DADOS = text("FIELD_DADOS", "DADOS");
  c.FIELD_DATA_GRAV = text("FIELD_DATA_GRAV", "DT_H_GRAV");
  c.FIELD_ERRO = text("FIELD_ERRO", "ERRO");
  c.FIELD_HORA = text("FIELD_HORA", "HORA");
  c.FIELD_TIPO = text("FIELD_TIPO", "TIPO");
  c.FIELD_VERSAO = text("FIELD_VERSAO", "VERSAO");
  c.FIELD_STATUS = text("FIELD_STATUS", "STATUS");
  c.USUARIO_FIREBIRD = text("USUARIO_FIREBIRD", kDefaultFirebirdUser);
  c.SENHA_FIREBIRD = text("SENHA_FIREBIRD", kDefaultFirebirdPassword);
  c.SQL_ORACLE = MontarSqlOracle(c);
  return c;
}

// Names are pasted as they stand, so a table name that needs quoting must carry its own double
// quotes, as the default does. ROWNUM < 1000 lets through at most 999 rows.
std::string MontarSqlOracle(const CamposConfiguracao& c) {
  const std::string crlf = "\r\n";
  return "SELECT " + crlf +
         "TAB." + c.FIELD_ACAO + "," + crlf +
         "TAB." + c.FIELD_DADOS + "," + crlf +
         "TAB." + c.FIELD_DATA_GRAV + "," + crlf +
         "TAB." + c.FIELD_ERRO + "," + crlf +
         "TAB." + c.FIELD_HORA + "," + crlf +
         "TAB." + c.FIELD_TIPO + "," + crlf +
         "TAB." + c.FIELD_VERSAO + "," + crlf +
         "TAB." + c.FIELD_STATUS + "," + crlf +
         "TAB.ROWID" + crlf +
         " FROM " + c.NOME_TABELA + " TAB " + crlf +
         " WHERE ROWNUM < 1000 " + crlf +
         " AND TAB." + c.FIELD_STATUS + "= 'A' ";
}

}  // namespace velquor
