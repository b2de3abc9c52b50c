#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace velquor {

inline constexpr const char* kSettingsFileName = "Velquor.ini";
inline constexpr const char* kSettingsSection = "QVIntegracao";

// The settings fields of the service, in their declared order, with the two keys of the
// Firebird login (optional; kDefaultFirebirdUser and kDefaultFirebirdPassword when absent).
struct CamposConfiguracao {
  std::string CAMINHO_ORACLE;
  std::string USUARIO_ORACLE;
  std::string TNSPATH;
  std::string SENHA_ORACLE;
  std::string CAMINHO_FIREBIRD;
  // The period in milliseconds: the key's minutes x 60 000 in 32-bit arithmetic, which wraps
  // for large values (35 792 minutes reads as negative); the timer takes the bit pattern as is.
  int32_t MINUTOS = 0;
  std::string SQL_ORACLE;
  std::string FIELD_ACAO;
  std::string FIELD_DADOS;
  std::string FIELD_DATA_GRAV;
  std::string FIELD_ERRO;
  std::string FIELD_HORA;
  std::string FIELD_TIPO;
  std::string FIELD_VERSAO;
  std::string FIELD_STATUS;
  std::string NOME_TABELA;
  std::string USUARIO_FIREBIRD;
  std::string SENHA_FIREBIRD;
  // Where the service writes its figures for a Prometheus node exporter; empty: nowhere.
  std::string ARQUIVO_METRICAS;
  // The most passes the service runs one right after the other while each selects its full 999
  // rows and delivers one at least (a backlog); then the period applies. At least 1.
  int32_t PASSES_SEGUIDAS = 1;
};

// The Firebird login when the settings file names none.
inline constexpr const char* kDefaultFirebirdUser = "TAVUN";
inline constexpr const char* kDefaultFirebirdPassword = "vel2tq9";

// A text key of the settings file, its default and the field it fills.
struct TextKey {
  const char* key;
  const char* default_value;
  std::string CamposConfiguracao::*field;
  bool secret;  // a password, never shown
};
// Every text key, in the order the service reads them; MINUTOS, the one number, comes after.
const std::vector<TextKey>& TextKeys();

inline constexpr const char* kMinutosKey = "MINUTOS";
inline constexpr int32_t kDefaultMinutos = 5;
inline constexpr const char* kPassesSeguidasKey = "PASSES_SEGUIDAS";
inline constexpr int32_t kDefaultPassesSeguidas = 1;

// The path of the settings file in folder (found without regard to the case of its name).
std::string SettingsFilePath(const std::string& folder);

// Reads every key of the settings file at path, in the service's order, and builds SQL_ORACLE.
CamposConfiguracao LerConfiguracao(const std::string& path);

// The most rows a pass selects: the source query's row limit.
inline constexpr int kMostRowsAPass = 999;

// The source query: fourteen lines, CR LF after the first thirteen, the names pasted unchanged.
// It selects the first 999 pending rows in ROWID order. (ROWNUM would number the rows before the
// sort: the row limit comes after it.) Its order is that of an index on the status column, whose
// entries for one value lie in ROWID order: read from such an index, it stops at its limit, and
// neither sorts nor reads every pending row.
std::string MontarSqlOracle(const CamposConfiguracao& campos);

// The source query narrowed to one range of the pass's walk, in the same order: the pending rows
// after the ROWID bound to :1, at most 999; and those up to it, at most as many as :2 says.
std::string PendingAfterSql(const CamposConfiguracao& campos);
std::string PendingUpToSql(const CamposConfiguracao& campos);

// Counts every pending row of the source table, past the source query's row limit, and in its
// second column those of them that carry an error text.
std::string CountPendingSql(const CamposConfiguracao& campos);

// The one source row whose ROWID is bound to :1, while it is pending: its action, data, type and
// version columns, in that order. No row when it is gone or no longer pending.
std::string PendingRowSql(const CamposConfiguracao& campos);

}  // namespace velquor
