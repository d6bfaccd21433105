#!/usr/bin/env python3
"""Writes the register and report templates of reports/ (the project's own layouts).

Run from the repository's root after changing a layout here: python3 scripts/make-report-templates.py
The files it writes are committed; the build only copies them.
"""
from pathlib import Path
from xml.sax.saxutils import quoteattr

OUT = Path(__file__).resolve().parent.parent / "reports"
PX = 96 / 25.4  # designer pixels per millimetre


def px(mm):
    return f"{mm * PX:.5f}".rstrip("0").rstrip(".")


def memo(name, left, top, width, height, text, size=9, bold=False, align="haLeft",
         frame=False, numeric=False, stretch=False, valign="vaCenter"):
    attrs = {
        "Name": name, "Left": px(left), "Top": px(top), "Width": px(width), "Height": px(height),
        "Font.Name": "Arial", "Font.Height": str(-round(size * 96 / 72)),
        "HAlign": align, "VAlign": valign, "Text": text,
    }
    if bold:
        attrs["Font.Style"] = "1"
    if frame:
        attrs["Frame.Typ"] = "15"
    if numeric:
        attrs.update({"DisplayFormat.Kind": "fkNumeric", "DisplayFormat.FormatStr": "%2.2n",
                      "DisplayFormat.DecimalSeparator": ",",
                      "DisplayFormat.ThousandSeparator": " "})
    if stretch:
        attrs["StretchMode"] = "smActualHeight"
    return "<TfrxMemoView " + " ".join(f"{k}={quoteattr(v)}" for k, v in attrs.items()) + "/>"


def band(kind, name, top, height, children, **extra):
    attrs = {"Name": name, "Top": px(top), "Height": extra.pop("height_text", None) or px(height)}
    attrs.update(extra)
    head = f"<{kind} " + " ".join(f"{k}={quoteattr(str(v))}" for k, v in attrs.items()) + ">"
    return "    " + head + "\n" + "".join("      " + c + "\n" for c in children) + f"    </{kind}>"


def page(bands, landscape=True):
    w, h = (297, 210) if landscape else (210, 297)
    return (f'  <TfrxReportPage Name="Page1" PaperWidth="{w}" PaperHeight="{h}" LeftMargin="10" '
            f'RightMargin="10" TopMargin="10" BottomMargin="10">\n' + "\n".join(bands) +
            "\n  </TfrxReportPage>")


def report(name, dataset, body):
    return ('<?xml version="1.0" encoding="utf-8"?>\n'
            f'<TfrxReport Version="1" Name={quoteattr(name)}>\n  <Datasets>\n'
            f'    <item DataSet="{dataset}" DataSetName="{dataset}"/>\n  </Datasets>\n'
            + body + "\n</TfrxReport>\n")


def columns_bands(ds, columns, width, master, sums, prefix=""):
    """The column header and the data band of a column list [(title, text, mm, numeric)]."""
    scale = width / sum(c[2] for c in columns)
    heads, cells, x = [], [], 0.0
    for i, (title, text, w, numeric) in enumerate(columns):
        w *= scale
        heads.append(memo(f"{prefix}H{i}", x, 0, w, 10, title, 8, True, "haCenter", True))
        # Values the value event gives as text keep their own format.
        cells.append(memo(f"{prefix}D{i}", x, 0, w, 5, text, 8, False,
                          "haRight" if numeric else "haLeft", True, numeric and '."' in text, True))
        x += w
    return heads, cells


def footer_cells(ds, columns, width, counted, label, sums, prefix):
    """Totals under the numeric columns named in `sums` (field names), the label at the left."""
    scale = width / sum(c[2] for c in columns)
    out, x, label_width = [], 0.0, 0.0
    first_sum = None
    for i, (title, text, w, numeric) in enumerate(columns):
        w *= scale
        field = next((f for f in sums if f'"{f}"' in text), None)
        if field:
            if first_sum is None:
                first_sum = x
            out.append(memo(f"{prefix}S{i}", x, 0, w, 5,
                            f'[SUM(<{ds}."{field}">,{counted})]', 8, True, "haRight", True, True))
        x += w
    out.insert(0, memo(f"{prefix}L", 0, 0, first_sum or width, 5, label, 8, True, "haLeft", True))
    return out


# The register ---------------------------------------------------------------------------------

REE = "frxDBDSRee"
FIO = f'[{REE}."PRS_SURNAME"] [{REE}."PRS_NAME"] [{REE}."PRS_PATRONYMIC"]'
COL = {
    "no": ("№", "[Line#]", 8, False),
    "fio": ("Фамилия, имя, отчество", FIO, 42, False),
    "born": ("Дата рожд.", f'[{REE}."PRS_DT_BITH"]', 18, False),
    "year": ("Год рожд.", "[YearBith]", 12, False),
    "sex": ("Пол", f'[{REE}."PRS_SEX"]', 8, False),
    "policy": ("Полис", "[PersInsPolicy]", 40, False),
    "policy_nmb": ("Серия, номер полиса", f'[{REE}."PRSINS_POLICY_SER"] [{REE}."PRSINS_POLICY_NMB"]', 30, False),
    "addr": ("Адрес", f'[{REE}."ADDR_DESCR_REG"]', 40, False),
    "ds": ("Диагноз", f'[{REE}."DSUN_CD"]', 14, False),
    "code": ("Код услуги", "[UslCdRee]", 18, False),
    "code_nom": ("Код услуги", f'[{REE}."USL_CD_NOM"]', 18, False),
    "code_ins": ("Код СМО", "[UslCdInsCmp]", 16, False),
    "usl": ("Наименование услуги", f'[{REE}."USL_NAME"]', 50, False),
    "beg": ("Дата начала", "[DtBegDMS]", 18, False),
    "end": ("Дата окончания", "[DtEndDMS]", 18, False),
    "beg_plain": ("Дата начала", f'[{REE}."DT_BEG"]', 18, False),
    "end_plain": ("Дата окончания", f'[{REE}."DT_END"]', 18, False),
    "doct": ("Врач", "[DoctDescr]", 30, False),
    "staff": ("Медицинский персонал", "[MdPrsSetDescr]", 45, False),
    "job": ("Место работы", "[PrsJobName]", 35, False),
    "prof": ("Профессия", "[PrfsName]", 25, False),
    "okved": ("ОКВЭД", "[JobOKVED]", 14, False),
    "ins": ("Страховая организация", "[InscNameOKPO]", 35, False),
    "qty": ("Кол-во", f'[{REE}."USL_QTY"]', 12, True),
    "price": ("Цена, руб.", "[UslPrPrice]", 20, True),
    "sum": ("Сумма, руб.", f'[{REE}."USL_SM"]', 22, True),
}

REGISTERS = {
    "ReeFOMS.fr3": ("Реестр счетов на оплату медицинской помощи по ОМС", ["no", "fio", "born", "policy_nmb", "ds", "code", "usl", "beg", "end", "qty", "price", "sum"], "oms"),
    "ReeDMSSMOOMS.fr3": ("Реестр счетов на оплату медицинской помощи (ДМС)", ["no", "fio", "born", "policy", "code", "usl", "beg", "end", "qty", "price", "sum"], "contract"),
    "ReeDMS2005.fr3": ("Реестр оказанных медицинских услуг (ДМС)", ["no", "fio", "year", "policy_nmb", "code", "usl", "beg", "end", "qty", "sum"], "dms"),
    "ReeDMS2009.fr3": ("Реестр оказанных медицинских услуг (ДМС)", ["no", "fio", "born", "policy_nmb", "ds", "code", "usl", "beg", "end", "qty", "price", "sum"], "dms"),
    "ReeDMS2010.fr3": ("Реестр оказанных медицинских услуг (ДМС)", ["no", "fio", "born", "policy_nmb", "ds", "code", "usl", "doct", "beg", "end", "qty", "price", "sum"], "dms"),
    "ReeDMS2012.fr3": ("Реестр оказанных медицинских услуг (ДМС)", ["no", "fio", "born", "policy", "ds", "code", "usl", "doct", "beg", "end", "qty", "price", "sum"], "dms"),
    "ReeDMSStandart.fr3": ("Реестр оказанных медицинских услуг", ["no", "fio", "born", "code", "usl", "beg", "end", "qty", "price", "sum"], "dms"),
    "ReeCntrct.fr3": ("Реестр оказанных медицинских услуг по договору", ["no", "fio", "born", "job", "prof", "code", "usl", "beg", "end", "qty", "price", "sum"], "contract"),
    "ReeDMSAPP.fr3": ("Реестр оказанных амбулаторно-поликлинических услуг", ["no", "fio", "born", "policy_nmb", "ds", "code_ins", "usl", "doct", "beg", "qty", "price", "sum"], "contract"),
    "ReeDMSStac.fr3": ("Реестр оказанных услуг стационара", ["no", "fio", "born", "policy_nmb", "ds", "code_ins", "usl", "beg", "end", "qty", "price", "sum"], "contract"),
    "ReeDMSLPU.fr3": ("Реестр оказанных медицинских услуг по договору с ЛПУ", ["no", "fio", "born", "ds", "code", "usl", "beg", "end", "qty", "price", "sum"], "contract"),
    "ReeDMSSMO.fr3": ("Реестр оказанных медицинских услуг (СМО)", ["no", "fio", "born", "policy", "ds", "code", "usl", "beg", "end", "qty", "price", "sum"], "contract"),
    "ReeDMSSMOMdPrs.fr3": ("Реестр оказанных медицинских услуг (СМО, медицинский персонал)", ["no", "fio", "born", "policy", "code", "usl", "staff", "beg", "end", "qty", "price", "sum"], "dms"),
    "ReeDMSKDL.fr3": ("Реестр выполненных лабораторных исследований", ["no", "fio", "born", "policy_nmb", "code", "usl", "beg", "qty", "price", "sum"], "contract"),
    "ReeDMSArmy.fr3": ("Реестр оказанных медицинских услуг военнослужащим", ["no", "fio", "year", "job", "okved", "code", "usl", "beg", "end", "qty", "price", "sum"], "contract"),
    "ReeStomPrvlg.fr3": ("Реестр оказанных стоматологических услуг льготным категориям граждан", ["no", "fio", "born", "addr", "ds", "code_nom", "usl", "beg_plain", "end_plain", "qty", "sum"], "privilege"),
}

WIDTH = 277  # landscape A4 within 10 mm margins


def register(file, title, cols, kind):
    columns = [COL[c] for c in cols]
    heads, cells = columns_bands(REE, columns, WIDTH, "MasterData1", ["USL_SM"])
    lines = [
        memo("Title", 0, 0, WIDTH, 7, "[RepTitle]", 13, True, "haCenter"),
        memo("Kind", 0, 7, WIDTH, 5, title, 10, False, "haCenter"),
        memo("Account", 0, 12, WIDTH, 5, "к счету № [ReeAccNmb] от [ReeAccDt] [RepPeriodReg]", 10, False, "haCenter"),
        memo("Clinic", 0, 18, WIDTH, 5, "Исполнитель: [LPUNameINNKPP]", 9),
        memo("ClinicCodes", 0, 23, WIDTH, 5, "[LPUNameOKPO]; [LPUNameOGRN]", 9),
    ]
    top = 28
    if kind == "contract":
        lines.append(memo("Contract", 0, top, WIDTH, 5, "Договор № [CntrctDescr]; заказчик: [CustName]", 9))
        top += 5
    if kind in ("oms", "dms"):
        lines.append(memo("Period", 0, top, WIDTH, 5, "Отчетный период: [RepPeriod]", 9))
        top += 5
    lines.append(memo("Params", 0, top, WIDTH, 5, "Вид счета: [ReeReturn]", 9))
    top += 7
    summary = [
        memo("SumText", 0, 0, 60, 5, "Сумма счета, руб.:", 9, True),
        memo("SumValue", 60, 0, 40, 5, "[ReeAccSm]", 9, True, "haRight", False, True),
        memo("SumWords", 0, 6, WIDTH, 5, "Сумма прописью: [SmProp]", 9, False, "haLeft", False, False, True),
    ]
    sy = 13
    if kind == "privilege":
        summary += [
            memo("Persons", 0, sy, WIDTH, 5, "Пациентов всего: [ReeAccPrsCnt], из них с льготой 926: [ReeAccPrsCntPrvlg_926], 924: [ReeAccPrsCntPrvlg_924], 810: [ReeAccPrsCntPrvlg_810], без этих льгот: [ReeAccPrsCntPrvlg_000]", 9),
        ]
        sy += 6
    summary += [
        memo("Head", 0, sy + 4, 90, 5, "[TitleDoctMain]", 9),
        memo("HeadSign", 90, sy + 4, 60, 5, "____________________", 9, False, "haCenter"),
        memo("HeadName", 150, sy + 4, 110, 5, "[LPUDoctMain]", 9),
        memo("Bookkeeper", 0, sy + 12, 90, 5, "[TitleBookKeeperMain]", 9),
        memo("BookkeeperSign", 90, sy + 12, 60, 5, "____________________", 9, False, "haCenter"),
        memo("BookkeeperName", 150, sy + 12, 110, 5, "[LPUBookKeeperMain]", 9),
        memo("Stamp", 0, sy + 20, 60, 5, "М.П.", 9),
        memo("Printed", 150, sy + 20, 110, 5, "Дата печати: [Date]", 8, False, "haRight"),
    ]
    bands = [
        band("TfrxReportTitle", "ReportTitle1", 0, top, lines),
        band("TfrxHeader", "Header1", 60, 10, heads, Visible="[IsShowColBand]", ReprintOnNewPage="True"),
        band("TfrxMasterData", "MasterData1", 80, 5, cells, DataSet=REE, DataSetName=REE, Stretched="True"),
        band("TfrxFooter", "Footer1", 100, 5,
             footer_cells(REE, columns, WIDTH, "MasterData1", "Итого записей: [COUNT(MasterData1)]", ["USL_SM"], "F"),
             Child="Spacer1"),
        band("TfrxChild", "Spacer1", 110, 0, [], height_text="[NullRowHeight]"),
        band("TfrxReportSummary", "ReportSummary1", 120, sy + 26, summary),
        band("TfrxPageFooter", "PageFooter1", 200, 6,
             [memo("PageNo", 0, 1, WIDTH, 5, "Страница [Page#] из [TotalPages#]", 8, False, "haRight")]),
    ]
    (OUT / file).write_text(report(Path(file).stem, REE, page(bands)), encoding="utf-8")


# The six reports ------------------------------------------------------------------------------

SEL = "frxDBDSSel"


def s(field):
    return f'[{SEL}."{field}"]'


SIX = {
    "ReeHdVisMd.fr3": (
        [("RGN_CD", "Регион: " + s("RGN_CD") + " " + s("RGN_NAME") + " " + s("RGN_SOCR"), "Итого по региону " + s("RGN_CD")),
         ("INSC_CDE", "СМО: " + s("INSC_CDE") + " " + s("INSC_NAME"), "Итого по СМО " + s("INSC_CDE"))],
        [("Вид реестра", s("REETP_CD") + " " + s("REETP_NAME"), 40, False), ("Код", s("USL_CD_JOIN"), 20, False),
         ("Услуга", s("USL_NAME_JOIN"), 70, False), ("Ед.", s("SIZE_NAME_SH"), 12, False),
         ("Пациентов", s("PRS_CNT"), 18, False), ("Кол-во", s("USL_QTTY"), 18, True),
         ("Посещений", s("VISMD_CNT"), 18, False), ("Сумма, руб.", s("USL_SM"), 25, True)],
        ["USL_QTTY", "USL_SM"], "Услуги по регионам, СМО и видам реестра с числом посещений"),
    "ReeHd.fr3": (
        [("RGN_CD", "Регион: " + s("RGN_CD") + " " + s("RGN_NAME") + " " + s("RGN_SOCR"), "Итого по региону " + s("RGN_CD")),
         ("REETP_CD", "Вид реестра: " + s("REETP_CD") + " " + s("REETP_NAME"), "Итого по виду реестра " + s("REETP_CD"))],
        [("Код", s("USL_CD_JOIN"), 20, False), ("Услуга", s("USL_NAME_JOIN"), 80, False),
         ("Ед.", s("SIZE_NAME_SH"), 12, False), ("Цена", s("USLPR_PRICE"), 20, True),
         ("Пациентов", s("PRS_CNT"), 18, False), ("Случаев", s("PRSSL_CNT"), 18, False),
         ("Кол-во", s("USL_QTTY"), 18, True), ("Сумма, руб.", s("USL_SM"), 25, True)],
        ["USL_QTTY", "USL_SM"], "Услуги по регионам и видам реестра"),
    "UslPrice.fr3": (
        [],
        [("Код", s("USL_CD_EXT"), 20, False), ("Услуга", s("USL_NAME"), 70, False),
         ("Ед.", s("SIZE_NAME_SH"), 12, False), ("Оказанная услуга", s("USL_CD_JOIN") + " " + s("USL_NAME_JOIN"), 60, False),
         ("Тип региона", s("RGNTP_CD"), 14, False), ("Цена", s("USLPR_PRICE"), 20, True),
         ("Цена курса", s("PRSCS_PRICE"), 20, True), ("Пациентов", s("PRS_CNT"), 16, False),
         ("Кол-во", s("USL_QTTY"), 16, True), ("Сумма, руб.", s("USL_SM"), 25, True)],
        ["USL_QTTY", "USL_SM"], "Услуги с ценами и количеством"),
    "AccountUslGrouped.fr3": (
        # The insurer's name column is INSC_NAME only when the report is grouped by insurer
        # (INSCMP_NAME otherwise): the group shows the code, which both have.
        [("INSC_CDE", "СМО: " + s("INSC_CDE"), "Итого по СМО " + s("INSC_CDE")),
         ("USLGRP_CD", "Группа услуг: " + s("USLGRP_CD") + " " + s("USLGRP_NAME"), "Итого по группе услуг " + s("USLGRP_CD")),
         ("REETP_CD", "Вид реестра: " + s("REETP_CD") + " " + s("REETP_NAME"), "Итого по виду реестра " + s("REETP_CD"))],
        [("Код", s("USL_CD_JOIN"), 20, False), ("Услуга", s("USL_NAME_JOIN"), 80, False),
         ("Ед.", s("SIZE_NAME_SH"), 12, False), ("Цена", s("USLPR_PRICE"), 20, True),
         ("Пациентов", s("PRS_CNT"), 16, False), ("Курсов", s("PRSCS_CNT"), 16, False),
         ("Случаев", s("PRSSL_CNT"), 16, False), ("Кол-во", s("USL_QTTY"), 16, True),
         ("Сумма, руб.", s("USL_SM"), 25, True)],
        ["USL_QTTY", "USL_SM"], None),
    "PlanAPP.fr3": (
        [("INSC_CDE", "СМО: " + s("INSC_CDE") + " " + s("INSC_NAME"), "Итого по СМО " + s("INSC_CDE"))],
        [("Особый случай", s("SPCOCCUR_CD_SET"), 25, False), ("Цель", s("VISGL_CD_V025") + " " + s("VISGL_NAME"), 70, False),
         ("Код услуги", s("USL_CD_EXT"), 25, False), ("Пациентов", s("PRS_CNT"), 18, False),
         ("Кол-во", s("VISUSL_QTTY"), 18, True), ("Сумма, руб.", s("USL_SM"), 25, True)],
        ["VISUSL_QTTY", "USL_SM"], None),
    "PlanAPPPrs.fr3": (
        [("INSC_CDE", "СМО: " + s("INSC_CDE") + " " + s("INSC_NAME"), "Итого по СМО " + s("INSC_CDE"))],
        [("Пациент", s("PRS_SURNAME") + " " + s("PRS_NAME") + " " + s("PRS_PATRONYMIC"), 50, False),
         ("Дата рожд.", s("PRS_DT_BITH"), 18, False), ("Пол", s("PRS_SEX"), 8, False),
         ("Цель", s("VISGL_CD_V025"), 12, False), ("Код услуги", s("USL_CD_EXT"), 22, False),
         ("Дата посещения", s("VIS_DT"), 20, False), ("Начало", s("DT_BEG"), 18, False),
         ("Окончание", s("DT_END"), 18, False), ("Кол-во", s("VISUSL_QTTY"), 14, True),
         ("Сумма, руб.", s("USL_SM"), 22, True)],
        ["VISUSL_QTTY", "USL_SM"], None),
}


def six(file, groups, cols, sums, subtitle):
    heads, cells = columns_bands(SEL, cols, WIDTH, "MasterData1", sums)
    title = [memo("Title", 0, 0, WIDTH, 7, "[RepTitle]" if subtitle is None else subtitle, 12, True, "haCenter", stretch=True)]
    y = 8
    if subtitle is not None:
        title.append(memo("Period", 0, y, WIDTH, 5, "за период [DtBegDtEnd]", 9, False, "haCenter"))
        y += 5
    title.append(memo("Params", 0, y, WIDTH, 5, "[RepPrmDescr]", 9, False, "haCenter", stretch=True))
    title.append(memo("Clinic", 0, y + 5, WIDTH, 5, "[LPUName]", 9, False, "haCenter"))
    bands = [band("TfrxReportTitle", "ReportTitle1", 0, y + 12, title, Stretched="True"),
             band("TfrxHeader", "Header1", 30, 10, heads, ReprintOnNewPage="True")]
    for i, (field, text, _) in enumerate(groups):
        bands.append(band("TfrxGroupHeader", f"GroupHeader{i + 1}", 45 + i, 6,
                          [memo(f"G{i}", 0, 0, WIDTH, 6, text, 9, True)], Condition=f'{SEL}."{field}"'))
    bands.append(band("TfrxMasterData", "MasterData1", 60, 5, cells, DataSet=SEL, DataSetName=SEL, Stretched="True"))
    for i, (field, _, total) in reversed(list(enumerate(groups))):
        bands.append(band("TfrxGroupFooter", f"GroupFooter{i + 1}", 70 + (len(groups) - i), 5,
                          footer_cells(SEL, cols, WIDTH, "MasterData1", total + ":", sums, f"GF{i}")))
    bands.append(band("TfrxFooter", "Footer1", 90, 5,
                      footer_cells(SEL, cols, WIDTH, "MasterData1", "Всего строк: [COUNT(MasterData1)]", sums, "F")))
    bands.append(band("TfrxReportSummary", "ReportSummary1", 100, 8,
                      [memo("Printed", 0, 2, WIDTH, 5, "Дата печати: [Date]", 8, False, "haRight")]))
    bands.append(band("TfrxPageFooter", "PageFooter1", 200, 6,
                      [memo("PageNo", 0, 1, WIDTH, 5, "Страница [Page#] из [TotalPages#]", 8, False, "haRight")]))
    (OUT / file).write_text(report(Path(file).stem, SEL, page(bands)), encoding="utf-8")


if __name__ == "__main__":
    for f, (title, cols, kind) in REGISTERS.items():
        register(f, title, cols, kind)
    for f, (groups, cols, sums, subtitle) in SIX.items():
        six(f, groups, cols, sums, subtitle)
