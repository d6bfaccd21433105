/*
 * Turns compact text specs into the column lists of three DBF files and copies the block dataset
 * into a table of one of them. A spec is parsed on the first call that needs it and kept in a
 * function-local static, so later calls share one list by reference. The order of items in a spec
 * becomes the order of columns, so editing a spec changes the file itself. BlockDbfTable finds the
 * dataset field of each column by name, walks the rows and returns the table in memory; writing it
 * to disk is left to the caller.
 */
#include "output/result/dbf_layouts.h"

#include <sstream>
#include <string>

namespace {

// "NAME C40", "NAME N15.2", "NAME N3", "NAME D", separated by commas.
std::vector<dbf::Column> Parse(const char* spec) {
  std::vector<dbf::Column> out;
  std::stringstream all{spec};
  std::string item;
  while (std::getline(all, item, ',')) {
    std::stringstream one{item};
    std::string name, type;
    // Extraction skips leading blanks, so the space after a comma does no harm, and whatever
    // follows the second word of an item is ignored.
    one >> name >> type;
    dbf::Column c;
    c.name = name;
    c.type = static_cast<dbf::Type>(type[0]);
    if (c.type == dbf::Type::Date) {
      // A date carries no size in the spec: DBF stores it as eight characters, YYYYMMDD.
      c.width = 8;
    } else {
      const std::string size = type.substr(1);
      // "N15.2" leaves "15.2" here and gives width 15 with 2 decimals; "C40" has no dot, so substr
      // takes all of "40" and the decimals are 0. A missing or non-numeric size makes stoi throw.
      const auto dot = size.find('.');
      c.width = std::stoi(size.substr(0, dot));
      c.decimals = dot == std::string::npos ? 0 : std::stoi(size.substr(dot + 1));
    }
    out.push_back(c);
  }
  return out;
}

// clang-format off
const char* const kBlock =
    "BLOCK_CD C1, FAM C40, IM C40, OT C40, W N1, DR D, DOST C48, TEL C10,"
    "FAM_P C40, IM_P C40, OT_P C40, W_P N1, DR_P D, DOST_P C48, MR C100, DOCTYPE C2,"
    "DOCSER C10, DOCNUM C20, DOCDATE D, DOCORG C192, SNILS C14, OKATOG C11, OKATOP C11, CN C3,"
    "PR_NOV N1, ID_PAC C36, VPOLIS N1, SPOLIS C10, NPOLIS C20, ST_OKATO C5, SMO C5, SMO_OGRN C15,"
    "SMO_OK C5, SMO_NAM C100, INV N1, MSE N1, NOVOR C9, VNOV_D N4, SOC C3, NEXT_D N2,"
    "MO_PR C6, VZ C2, IDCASE N11, USL_OK N2, VIDPOM N4, FOR_POM N1, NPR_MO C6, NPR_NUM C100,"
    "NPR_DATE D, DATE_1 D, DATE_2 D, VNOV_M C32, RSLT N3, ISHOD N3, VBR N1, P_OTK N1,"
    "RSLT_D N2, OS_SLUCH C24, VB_P N1, IDSP N2, SUMV N15.2, SL_ID C36, VID_HMP C12, METOD_HMP C20,"
    "LPU_1 C17, PODR C12, PROFIL N3, PROFIL_K N3, DET N1, TAL_D D, TAL_NUM C20, TAL_P D,"
    "P_CEL C4, MOP C3, NHISTORY C50, P_PER N1, KD N3, DS0 C10, DS1 C10, DS1_PR N1,"
    "DS2 C100, DS3 C100, C_ZAB N1, DS_ONK N1, PR_D_N N1, DS2_N C120, DN N1, CODE_MES1 C20,"
    "CODE_MES2 C20, ONK_SL N1, REAB N1, PRVS N4, IDDOKT C25, ED_COL N5.2, TARIF N15.2, SUM_M N15.2,"
    "TELEMED N1, UET_CF N6.2, IDSERV C36, VID_VME C15, DATE_IN D, DATE_OUT D, CODE_USL C20, KOL_USL N6.2,"
    "KOL_UET N6.2, NPL N1, NPL_CF N6.2, MR_USL_N C64, TOOTHNMB N2, BIOPSY N1, N_KSG C20, VER_KSG N4,"
    "KSG_PG N1, KOEF_Z N7.5, KOEF_UP N7.5, BZTSZ N8.2, KOEF_D N7.5, KOEF_U N7.5, CRIT C20, SL_K N1,"
    "IT_SL N7.5, SL_KOEF C48, PR_PR C2, KOEF_PR N7.5, NAZ_R N2, NAZ_IDDOKT N4, NAZ_V N1, NAZ_PMP N3,"
    "NAZ_PK N3, NAPR_DATE D, NAPR_NUM C100, NAPR_MO C6, NAPR_V N1, NAPR_USL C15, DS1_T N1, STAD N4,"
    "ONK_T N5, ONK_N N5, ONK_M N5, MTSTZ N1, SOD N4.2, K_FR N2, WEI N5.1, HEI N3,"
    "BSA N4.2, B_DIAG C254, B_PROT C254, CONS C254, ONKUSL_ID N4, USL_TIP N1, HIR_TIP N1, LEK_TIP_L N1,"
    "LEK_TIP_V N1, LUCH_TIP N1, PPTR N1, REGNUM C6, REGNUM_DOP C25, CODE_SH C10, DATE_INJ D, KV_INJ N8.3,"
    "KIZ_INJ N8.3, S_INJ N15.6, SV_INJ N15.2, SIZ_INJ N15.2, RED_INJ N1, CODE_MO C6, YEAR N4, MONTH N2,"
    "NSCHET C15, DSCHET D, PLAT C5, DISP C3, DATA_INJ D, COD_MARK C100, ED_IZM C3, DOSE_INJ N5.2,"
    "METHOD_INJ C3, COL_INJ N5, DATE_MED D, CODEMEDDEV N6, NUMBER_SER C100, PRSCSDTBEG D, ADRES C154, KP N3,"
    "OS_T002 C32, OPERCDSET C254, REC_NMB N5";

// {0} and {1}: the widths that differ between the two sets, filled below.
std::string Tfoms(bool bde) {
  // The four widths are spliced into the spec below; ONK_T, ONK_N and ONK_M share one, N3 with bde
  // and N5 without.
  const std::string lpu1 = bde ? "C8" : "C17", crit = bde ? "C10" : "C20",
                    stad = bde ? "N3" : "N4", tnm = bde ? "N3" : "N5";
  // The literals join into one string, so the comma that ends each line is needed. Without the one
  // after "DOST C48", the type would read "C48TEL": DOST would still get width 48 and TEL would
  // vanish with no error. DATE_INJ is text here, though a date in the block layout, because
  // WriteTfomsDBF can put the kDateInjText value into it.
  return
    "BLOCK_CD C1, CODE_MO C6, FAM C40, IM C40, OT C40, W N1, DR D, DOST C48,"
    "TEL C10, ID_PAC C36, VPOLIS N1, SPOLIS C10, NPOLIS C20, ST_OKATO C5, SMO C5, SMO_OGRN C15,"
    "SMO_OK C5, SMO_NAM C100, INV N1, NOVOR C9, VNOV_D N4, IDCASE N11, USL_OK N2, VIDPOM N4,"
    "FOR_POM N1, VID_HMP C12, METOD_HMP C20, NPR_MO C6, LPU C6, LPU_1 " + lpu1 + ", PODR C12, PROFIL N3,"
    "DET N1, TAL_D D, TAL_P D, TAL_NUM C20, NHISTORY C50, P_PER N1, DATE_1 D, DATE_2 D,"
    "KD N3, KP N3, KD_Z N3, DS0 C10, DS1 C10, DS1_PR N1, DS2 C100, DS2_N C100,"
    "DS3 C100, VNOV_M C32, CODE_MES1 C20, CODE_MES2 C20, RSLT N3, RSLT_D N2, ISHOD N3, PRVS N4,"
    "IDDOKT C25, CODE_MD C25, OS_SLUCH C24, OS_T002 C24, IDSP N2, ED_COL N5.2, KOL_USL N6.2, TARIF N15.2,"
    "SUMV N15.2, SUM_M N15.2, VID_VME C15, CODE_USL C20, FAM_P C40, IM_P C40, OT_P C40, W_P N1,"
    "DR_P D, DOST_P C48, MR C100, DOCTYPE C2, DOCSER C10, DOCNUM C20, DOCDATE D, DOCORG C192,"
    "SNILS C14, OKATOG C11, OKATOP C11, YEAR N4, MONTH N2, NSCHET C15, DSCHET D, PLAT C5,"
    "V_TP N1, DISP C3, PR_NOV N1, REP_U N1, N_PROT C15, D_PROT D, VBR N1, P_OTK N1,"
    "NAZ_R N2, NAZ_SP N4, NAZ_V N1, NAZ_PMP N3, NAZ_PK N3, NAPR_USL C15, NAPR_DATE D, NAPR_MO C6,"
    "NAPR_V N1, PR_D_N N1, NPL N1, NPL_CF N6.2, SL_ID C36, IDSERV C36, MSE N1, NPR_DATE D,"
    "P_DISP2 N1, PROFIL_K N3, P_CEL C4, DN N1, REAB N1, VB_P N1, N_KSG C20, VER_KSG N4,"
    "KSG_PG N1, KOEF_Z N7.5, KOEF_UP N7.5, BZTSZ N8.2, KOEF_D N7.5, KOEF_U N7.5, CRIT " + crit + ", SL_K N1,"
    "C_ZAB N1, DS_ONK N1, ONK_SL N1, DS1_T N1, STAD " + stad + ", ONK_T " + tnm + ", ONK_N " + tnm + ", ONK_M " + tnm + ","
    "MTSTZ N1, SOD N4.2, K_FR N2, WEI N5.1, HEI N3, BSA N4.2, B_DIAG C254, B_PROT C254,"
    "CONS C254, ONKUSL_ID N4, USL_TIP N1, HIR_TIP N1, LEK_TIP_L N1, LEK_TIP_V N1, LUCH_TIP N1, PPTR N1,"
    "DATE_INJ C254, REGNUM C6, CODE_SH C10, DATA_INJ D, COD_MARK C100, ED_IZM C3, DOSE_INJ N5.2, METHOD_INJ C3,"
    "COL_INJ N5, DATE_MED D, CODEMEDDEV N6, NUMBER_SER C100, DATE_IN D, DATE_OUT D, PRSCSDTBEG D, ADRES C154";
}

// WritePrvlgDBF fills these columns by position, not by name: the first value goes to SS, the last
// to RN_MO. A column added, moved or removed here needs the same change in its value list.
const char* const kPrvlg =
    "SS C14, FAM C40, IM C40, OT C40, W C1, DR D, RN_SMO C5, S_POL C20, N_POL C25, REGION C20,"
    "NP C20, STREET C30, HOUSE C6, FLAT C6, PRIV C3, D_NAME C80, SN_R C20, PCOD C22, DATE_VR D, USL C3,"
    "OB N4, SL N11.2, SL_ALL N11.2, N_PP N5, NUM_S C10, DATA_S D, C_OGRN C15, PERIOD D, V_USL C1, RN_MO C6";
// clang-format on

}  // namespace

const std::vector<dbf::Column>& BlockDbfLayout() {
  static const std::vector<dbf::Column> layout = Parse(kBlock);
  return layout;
}

const std::vector<dbf::Column>& TfomsDbfLayout(bool bde) {
  // Both width sets are parsed on the first call, whichever is asked for. The temporary string may
  // go afterwards, since Parse copies the names into the columns.
  static const std::vector<dbf::Column> bdeLayout = Parse(Tfoms(true).c_str());
  static const std::vector<dbf::Column> tdbfLayout = Parse(Tfoms(false).c_str());
  return bde ? bdeLayout : tdbfLayout;
}

const std::vector<dbf::Column>& PrvlgDbfLayout() {
  static const std::vector<dbf::Column> layout = Parse(kPrvlg);
  return layout;
}

// Reading moves the cursor of the dataset and leaves it past the last row, so a caller that needs
// a position must set it again.
dbf::Table BlockDbfTable(ds::MemDataSet& blocks) {
  dbf::Table table{BlockDbfLayout()};
  std::vector<int> source;
  for (const dbf::Column& c : table.columns()) {
    // The index alone is not enough: the name is compared again, so that a field found under a
    // different spelling counts as absent. Looking the fields up once here also frees the row loop
    // from name searches.
    const int i = blocks.fieldIndex(c.name);
    source.push_back(i >= 0 && blocks.fieldName(i) == c.name ? i : -1);
  }
  std::vector<var::Variant> values(source.size());
  table.reserve(static_cast<std::size_t>(blocks.recordCount()));
  for (blocks.first(); !blocks.eof(); blocks.next()) {
    // One row buffer serves the whole loop. Each slot is assigned for each row, a Null where the
    // source is -1, so no value carries over from the row before.
    for (std::size_t i = 0; i < source.size(); ++i)
      values[i] = source[i] < 0 ? var::Variant{} : blocks.value(source[i]);
    table.addRecord(values);
  }
  return table;
}
