/* The Firebird login of the integration service and its configuration program (the settings
   USUARIO_FIREBIRD and SENHA_FIREBIRD; change the password here and there together).
   Users live in the server's security database: run this once per server, as SYSDBA, over the
   server, connected to any of its databases:
     isql-fb -q -bail -user SYSDBA -password ... -i schema/tavun_user.sql localhost:/path/to/velquor.fdb
   A database opened through the embedded engine (a plain file path) checks no passwords and
   needs no user. */

CREATE USER TAVUN PASSWORD 'vel2tq9';
COMMIT;
