-- Prices and sums of the registry rows: the clinic's price list, the contract items with the pay
-- kinds of their contracts, the clinical-statistical groups (CSG) with their coefficients by
-- period, the host's rounding function of the sums, and the indexes by which the price step
-- finds the rows of one visit, course or case among the rows of a kind.

-- The price list: the price of a service for a payment type and region type from a date on.
-- RGNTP_CD NULL is a price of its own, matched only by rows without a region type. CLCR_CD says
-- which price holds: 1 the unit price USLPR_PRICE, 2 the course or case price PRSCS_PRICE,
-- 3 a case priced by its visits.
CREATE TABLE USLPRICE (
  USLPR_ID INTEGER NOT NULL,
  USL_CD INTEGER,
  TPP_CD SMALLINT,
  RGNTP_CD SMALLINT,
  USLPR_DT DATE,
  LPU_ID INTEGER,
  CLCR_CD SMALLINT,
  USLPR_PRICE NUMERIC(15,2),
  PRSCS_PRICE NUMERIC(15,2),
  USLPR_USL_CNT_LESS_EQ NUMERIC(15,2),
  CONSTRAINT PK_USLPRICE PRIMARY KEY (USLPR_ID)
);
CREATE INDEX USLPRICE_USL ON USLPRICE (USL_CD, TPP_CD, LPU_ID);

-- Pay kinds of contracts: the coefficient by which a contract item's price is paid.
CREATE TABLE PAYKIND (
  PKND_ID INTEGER NOT NULL,
  PKND_CF DOUBLE PRECISION,
  CONSTRAINT PK_PAYKIND PRIMARY KEY (PKND_ID)
);

-- The services of a contract annex and their prices.
CREATE TABLE CONTRACTITM (
  CNTRCTANNX_ID INTEGER NOT NULL,
  USL_ID INTEGER NOT NULL,
  CNTRCTITM_PRICE NUMERIC(15,2),
  USL_CD_INSCMP VARCHAR(20)
);
CREATE INDEX CONTRACTITM_ANNX ON CONTRACTITM (CNTRCTANNX_ID, USL_ID);

-- Clinical-statistical groups and their coefficients. A coefficient row with USL_ID NULL holds
-- for every service of the group; CSGCF_DT_END NULL leaves the period open.
CREATE TABLE CLINSTATGRP (
  CSG_ID INTEGER NOT NULL,
  CSG_NMB VARCHAR(20),
  USLGRP_ID SMALLINT,
  CONSTRAINT PK_CLINSTATGRP PRIMARY KEY (CSG_ID)
);

CREATE TABLE CLINSTATGRPCOEFF (
  CSG_ID INTEGER NOT NULL,
  USL_ID INTEGER,
  CSGCF_DT_BEG DATE NOT NULL,
  CSGCF_DT_END DATE,
  CSGCF_VER_KSG SMALLINT,
  CSGCF_KSG_PG SMALLINT,
  CSGCF_KOEF_Z NUMERIC(9,5),
  CSGCF_BZTSZ NUMERIC(15,2),
  CSGCF_KOEF_UP NUMERIC(9,5),
  CSGCF_KOEF_D NUMERIC(9,5),
  CSGCF_KOEF_U NUMERIC(9,5),
  CSGCF_SL_K SMALLINT
);
CREATE INDEX CLINSTATGRPCOEFF_CSG ON CLINSTATGRPCOEFF (CSG_ID, USL_ID);

-- The price step updates the rows of one visit, course or case of a kind.
CREATE INDEX REESTR_VISMD ON REESTR (VISMD_CD);
CREATE INDEX REESTR_PRSCS ON REESTR (PRSCS_CD);
CREATE INDEX REESTR_PRSSL ON REESTR (PRSSL_ID);

SET TERM ^ ;

-- The sum of a registry row to N decimals, half away from zero. The argument stays an exact
-- number (the products of prices, quantities and coefficients carry up to 8 decimals), so a sum
-- such as 2.675 rounds to 2.68 and not through a binary fraction to 2.67.
CREATE FUNCTION DROUNDTFOMS (V NUMERIC(18,8), N INTEGER) RETURNS NUMERIC(18,2) AS
BEGIN
  RETURN ROUND(V, N);
END^

SET TERM ; ^
