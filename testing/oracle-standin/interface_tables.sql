-- The Oracle side of Velquor in the stand-in: the interface table the service reads and marks,
-- and the table the configuration window previews by default. Run with
--   oracle-standin-db <folder>/<identifier>.db interface_tables.sql
-- and add CREATE USER <name> IDENTIFIED BY <password>; for the login to use.

CREATE TABLE tarsinel."INTERFACE_ORCL" (
  ACAO      VARCHAR2(3),
  DADOS     VARCHAR2(4000),
  DT_H_GRAV DATE,
  ERRO      VARCHAR2(4000),
  HORA      VARCHAR2(8),
  TIPO      VARCHAR2(50),
  VERSAO    VARCHAR2(10),
  STATUS    CHAR(1)
);
-- As an Oracle site should have it (schema/oracle_status_index.sql): each pass reads its pending
-- rows from it, in its order.
CREATE INDEX INTERFACE_ORCL_STATUS ON tarsinel."INTERFACE_ORCL" (STATUS);

CREATE TABLE USUARIO.TMP_INTEGRACAO (
  ACAO              VARCHAR2(3),
  DADOS             VARCHAR2(500),
  DATA              DATE,
  HORA              VARCHAR2(8),
  TIPO              VARCHAR2(50),
  VERSAO            VARCHAR2(10),
  STATUS            VARCHAR2(10),
  ERRO              VARCHAR2(200),
  STATUS_INTEGRACAO VARCHAR2(10),
  ERRO_INTEGRACAO   VARCHAR2(200),
  NRECNO            NUMBER(18)
);
