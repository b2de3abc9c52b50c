#include "integration/settings/settings.h"

#include <algorithm>

#include "integration/settings/profile_file.h"
#include "integration/system/program_folder.h"

namespace velquor {

std::string SettingsFilePath(const std::string& folder) {
  return FindFileIgnoringCase(folder, kSettingsFileName);
}

const std::vector<TextKey>& TextKeys() {
  using C = CamposConfiguracao;
  // Built once, on the first call, and shared by later callers. A text key added here is read by
  // LerConfiguracao without further code.
  static const std::vector<TextKey> keys = {
      {"ORACLE", "", &C::CAMINHO_ORACLE, false},
      {"UU", "", &C::USUARIO_ORACLE, false},
      {"SS", "", &C::SENHA_ORACLE, true},
      {"FIREBIRD", "", &C::CAMINHO_FIREBIRD, false},
      {"TNS", "", &C::TNSPATH, false},
      {"NOME_TABELA", "tarsinel.\"INTERFACE_ORCL\"", &C::NOME_TABELA, false},
      {"FIELD_ACAO", "ACAO", &C::FIELD_ACAO, false},
      {"FIELD_DADOS", "DADOS", &C::FIELD_DADOS, false},
      {"FIELD_DATA_GRAV", "DT_H_GRAV", &C::FIELD_DATA_GRAV, false},
      {"FIELD_ERRO", "ERRO", &C::FIELD_ERRO, false},
      {"FIELD_HORA", "HORA", &C::FIELD_HORA, false},
      {"FIELD_TIPO", "TIPO", &C::FIELD_TIPO, false},
      {"FIELD_VERSAO", "VERSAO", &C::FIELD_VERSAO, false},
      {"FIELD_STATUS", "STATUS", &C::FIELD_STATUS, false},
      {"USUARIO_FIREBIRD", kDefaultFirebirdUser, &C::USUARIO_FIREBIRD, false},
      {"SENHA_FIREBIRD", kDefaultFirebirdPassword, &C::SENHA_FIREBIRD, true},
      {"ARQUIVO_METRICAS", "", &C::ARQUIVO_METRICAS, false},
  };
  return keys;
}

CamposConfiguracao LerConfiguracao(const std::string& path) {
  const ProfileFile file(path);
  CamposConfiguracao c;
  for (const TextKey& k : TextKeys()) c.*k.field = file.ReadString(kSettingsSection, k.key, k.default_value);
  const auto minutes = static_cast<uint32_t>(file.ReadInteger(kSettingsSection, kMinutosKey, kDefaultMinutos));
  // The multiplication is unsigned so that a large value wraps rather than overflowing a signed
  // integer, which would be undefined.
  c.MINUTOS = static_cast<int32_t>(minutes * 60u * 1000u);
  // Zero and negative values are raised to 1.
  c.PASSES_SEGUIDAS = std::max(1, file.ReadInteger(kSettingsSection, kPassesSeguidasKey, kDefaultPassesSeguidas));
  c.SQL_ORACLE = MontarSqlOracle(c);
  return c;
}

namespace {

// What makes a row of the source table pending.
std::string PendingCondition(const CamposConfiguracao& c) { return "TAB." + c.FIELD_STATUS + "= 'A' "; }

// The pending rows that also meet range (empty: all of them), in ROWID order, at most `most`.
std::string PendingRowsSql(const CamposConfiguracao& c, const std::string& range, const std::string& most) {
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
         " WHERE " + PendingCondition(c) + range + crlf +
         " ORDER BY TAB.ROWID " + crlf +
         " FETCH FIRST " + most + " ROWS ONLY";
}

}  // namespace

std::string MontarSqlOracle(const CamposConfiguracao& c) {
  return PendingRowsSql(c, "", std::to_string(kMostRowsAPass));
}

std::string PendingAfterSql(const CamposConfiguracao& c) {
  return PendingRowsSql(c, "AND TAB.ROWID > :1 ", std::to_string(kMostRowsAPass));
}

std::string PendingUpToSql(const CamposConfiguracao& c) { return PendingRowsSql(c, "AND TAB.ROWID <= :1 ", ":2"); }

// COUNT on a column skips NULLs, so the second figure covers only the rows whose error column is
// filled.
std::string CountPendingSql(const CamposConfiguracao& c) {
  return "SELECT COUNT(*), COUNT(TAB." + c.FIELD_ERRO + ") FROM " + c.NOME_TABELA + " TAB WHERE " +
         PendingCondition(c);
}

std::string PendingRowSql(const CamposConfiguracao& c) {
  return "SELECT TAB." + c.FIELD_ACAO + ", TAB." + c.FIELD_DADOS + ", TAB." + c.FIELD_TIPO + ", TAB." + c.FIELD_VERSAO +
         " FROM " + c.NOME_TABELA + " TAB WHERE TAB.ROWID = :1 AND " + PendingCondition(c);
}

}  // namespace velquor
