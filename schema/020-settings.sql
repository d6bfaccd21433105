-- Settings, clinics and the reference tables that the settings, the vocabularies and the shared
-- application queries read.
--
-- Tables of this file: GLBVAR, LPU, DIAGNS, PERSLPU, PERSUCH. The payment types (TYPEPAY)
-- and the treatment courses (PERSCURS) that the application queries also read are created
-- with the calculation's tables in 030-calc.sql.
--
-- The database need not declare the relations between these tables; only keys are declared.

-- One row per setting: its code, its value as text and the clinic it belongs to (-1 for the
-- rows common to all clinics). No key: a code may occur more than once, and the readers take
-- the last row in code order.
CREATE TABLE GLBVAR (
  GLBV_CD VARCHAR(32) NOT NULL,
  GLBV_VALUE VARCHAR(255),
  LPU_ID INTEGER DEFAULT -1 NOT NULL
);
CREATE INDEX GLBVAR_LPU_CD ON GLBVAR (LPU_ID, GLBV_CD);

-- Clinics: the one the host works for, and the others (customers, referring clinics).
CREATE TABLE LPU (
  LPU_ID INTEGER NOT NULL,
  LPU_CD VARCHAR(6),
  LPU_NAME VARCHAR(255),
  LPU_NAME_SH VARCHAR(64),
  LPU_ENABLED SMALLINT DEFAULT 1 NOT NULL,
  LPU_UR DOUBLE PRECISION,
  LPU_KOEF_D DOUBLE PRECISION,
  LPU_INN VARCHAR(12),
  LPU_KPP VARCHAR(9),
  LPU_OGRN VARCHAR(15),
  LPU_OID VARCHAR(64),
  LPU_TITLE_HEAD VARCHAR(128),
  LPU_HEAD_SURNAME VARCHAR(128),
  LPU_HEAD_NAME VARCHAR(128),
  LPU_HEAD_PATRONYMIC VARCHAR(128),
  LPU_ADDR VARCHAR(128),
  LPU_PHONE VARCHAR(128),
  CONSTRAINT PK_LPU PRIMARY KEY (LPU_ID)
);

-- Diagnoses by their code without the point ("J069").
CREATE TABLE DIAGNS (
  DSUN_CD VARCHAR(7) NOT NULL,
  DS_NAME_JOIN VARCHAR(255),
  CONSTRAINT PK_DIAGNS PRIMARY KEY (DSUN_CD)
);

-- A patient's attachments to a clinic; an open attachment has no end date.
CREATE GENERATOR GEN_PRSLPU_ID;
CREATE TABLE PERSLPU (
  PRSLPU_ID INTEGER NOT NULL,
  PRS_ID INTEGER NOT NULL,
  LPU_ID INTEGER NOT NULL,
  PRSLPU_DT_BEG DATE NOT NULL,
  PRSLPU_DT_END DATE,
  CONSTRAINT PK_PERSLPU PRIMARY KEY (PRSLPU_ID)
);
CREATE INDEX PERSLPU_PRS ON PERSLPU (PRS_ID);

-- A patient's district (territorial section) rows in the own clinic.
CREATE TABLE PERSUCH (
  PRS_CD INTEGER NOT NULL,
  PRSUCH_DT_BEG DATE NOT NULL,
  PRSUCH_DT_END DATE
);
CREATE INDEX PERSUCH_PRS ON PERSUCH (PRS_CD);
