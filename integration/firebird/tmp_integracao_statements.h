#pragma once

// The statements of the table object FB_TMP_INTEGRACAO, line by line as they are declared.
// Open runs the select and Post the insert; the update, delete and refresh statements say how
// other software addresses a row by its key, and nothing here runs them.

namespace velquor::firebird::tmp_integracao_sql {

inline constexpr const char* kSelect =
    "SELECT * FROM TMP_INTEGRACAO\n"
    "where NRECNO = 1";

inline constexpr const char* kInsert =
    "insert into TMP_INTEGRACAO\n"
    "  (ACAO, DADOS, DATA, ERRO, ERRO_INTEGRACAO, HORA, NRECNO, STATUS, STATUS_INTEGRACAO, \n"
    "   TIPO, VERSAO)\n"
    "values\n"
    "  (:ACAO, :DADOS, :DATA, :ERRO, :ERRO_INTEGRACAO, :HORA, :NRECNO, :STATUS, \n"
    "   :STATUS_INTEGRACAO, :TIPO, :VERSAO)";

inline constexpr const char* kUpdate =
    "update TMP_INTEGRACAO\n"
    "set\n"
    "  ACAO = :ACAO,\n"
    "  DADOS = :DADOS,\n"
    "  DATA = :DATA,\n"
    "  ERRO = :ERRO,\n"
    "  ERRO_INTEGRACAO = :ERRO_INTEGRACAO,\n"
    "  HORA = :HORA,\n"
    "  NRECNO = :NRECNO,\n"
    "  STATUS = :STATUS,\n"
    "  STATUS_INTEGRACAO = :STATUS_INTEGRACAO,\n"
    "  TIPO = :TIPO,\n"
    "  VERSAO = :VERSAO\n"
    "where\n"
    "  NRECNO = :OLD_NRECNO";

inline constexpr const char* kDelete =
    "delete from TMP_INTEGRACAO\n"
    "where\n"
    "  NRECNO = :OLD_NRECNO";

inline constexpr const char* kRefresh =
    "Select \n"
    "  ACAO,\n"
    "  DADOS,\n"
    "  DATA,\n"
    "  HORA,\n"
    "  TIPO,\n"
    "  VERSAO,\n"
    "  NRECNO,\n"
    "  STATUS,\n"
    "  ERRO,\n"
    "  STATUS_INTEGRACAO,\n"
    "  ERRO_INTEGRACAO\n"
    "from TMP_INTEGRACAO \n"
    "where\n"
    "  NRECNO = :NRECNO";

}  // namespace velquor::firebird::tmp_integracao_sql
