-- The entity framework's own entity, the visit goal, and the tables that refer to a goal only
-- for the dependency check of its delete (the other referring tables, VISITMED, PERSSLUCH and
-- REETPPRM, belong to the calculation and the registry types).
--
-- Tables of this file: VISGOAL, MEDEXMTP, USLVISGOAL.

-- Visit goals; VISGL_CD_V025 is the goal's code in the federal V025 reference.
CREATE TABLE VISGOAL (
  VISGL_CD INTEGER NOT NULL,
  VISGL_CD_V025 VARCHAR(4),
  VISGL_NAME VARCHAR(128),
  CONSTRAINT PK_VISGOAL PRIMARY KEY (VISGL_CD)
);

-- Kinds of medical examination, each with the goal its visits carry.
CREATE TABLE MEDEXMTP (
  MDEXMTP_ID INTEGER NOT NULL,
  DSPTP_ID VARCHAR(3),
  VISGL_CD INTEGER,
  CONSTRAINT PK_MEDEXMTP PRIMARY KEY (MDEXMTP_ID)
);
CREATE INDEX MEDEXMTP_VISGL ON MEDEXMTP (VISGL_CD);

-- The goals a service may be rendered for; the module reads only the goal column.
CREATE TABLE USLVISGOAL (
  VISGL_ID INTEGER
);
CREATE INDEX USLVISGOAL_VISGL ON USLVISGOAL (VISGL_ID);
