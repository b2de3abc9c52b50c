/* The table into which the integration service Velquor delivers its rows.
   Apply it with isql-fb to a new database, as a user who may create tables:
     isql-fb -q -bail -user SYSDBA -password ... -i schema/tmp_integracao.sql localhost:/path/to/velquor.fdb
   The login the service uses (TAVUN) is created by schema/tavun_user.sql; the proofs of its
   deliveries need schema/velquor_entregas.sql next. */

CREATE TABLE TMP_INTEGRACAO (
  ACAO              VARCHAR(3)   CHARACTER SET ISO8859_1,
  DADOS             VARCHAR(500) CHARACTER SET ISO8859_1,
  DATA              DATE,
  HORA              TIME,
  TIPO              VARCHAR(50)  CHARACTER SET ISO8859_1,
  VERSAO            VARCHAR(10)  CHARACTER SET ISO8859_1,
  STATUS            VARCHAR(10)  CHARACTER SET ISO8859_1,
  ERRO              VARCHAR(200) CHARACTER SET ISO8859_1,
  STATUS_INTEGRACAO VARCHAR(10)  CHARACTER SET ISO8859_1,
  ERRO_INTEGRACAO   VARCHAR(200) CHARACTER SET ISO8859_1,
  NRECNO            BIGINT NOT NULL,
  CONSTRAINT PK_TMP_INTEGRACAO PRIMARY KEY (NRECNO)
);

/* The service always sends NRECNO as NULL: the database draws the key. */
CREATE SEQUENCE SEQ_TMP_INTEGRACAO;

SET TERM ^ ;
CREATE TRIGGER TMP_INTEGRACAO_BI FOR TMP_INTEGRACAO
ACTIVE BEFORE INSERT POSITION 0
AS
BEGIN
  IF (NEW.NRECNO IS NULL) THEN
    NEW.NRECNO = NEXT VALUE FOR SEQ_TMP_INTEGRACAO;
END^
SET TERM ; ^

GRANT USAGE ON SEQUENCE SEQ_TMP_INTEGRACAO TO TRIGGER TMP_INTEGRACAO_BI;
/* The service opens the table with a select and inserts; it never updates or deletes. */
GRANT SELECT, INSERT ON TMP_INTEGRACAO TO USER TAVUN;
COMMIT;
