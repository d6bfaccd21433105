-- The accounts of the demo month that have federal XML files (formats 0, 5, 8) and billed rows.
-- Left out: the dispensary account (format 4), since the registry rows carry no type of the
-- dispensary examination (DISP) that its file requires, and accounts with a completed case of a
-- patient without a policy, whom the federal file cannot name (the territorial DBF files hold
-- both).
SET HEADING OFF;
SELECT A.REEACC_ID
  FROM REEACCOUNT A JOIN REEHDITM K ON K.REEHDITM_ID = A.REEHDITM_ID
 WHERE K.REEHD_ID = 202403 AND K.LPU_ID = 1 AND A.REEACC_FMTOUT_ID IN (0, 5, 8)
   AND EXISTS (SELECT 1 FROM REESTR R WHERE R.REEACC_ID = A.REEACC_ID AND R.PRSSL_CLOSED = 1)
   AND NOT EXISTS (SELECT 1 FROM REESTR R WHERE R.REEACC_ID = A.REEACC_ID AND R.PRSSL_CLOSED = 1
                   AND R.PRSSL_ID IS NOT NULL AND R.PRSINS_ID IS NULL)
 ORDER BY 1;
