// The column layouts of the registry's DBF files: the block layout (187 columns), the territorial
// fund's layout (168 columns, two width sets) and the privileged dental-prosthetics file
// (30 columns). Column order is the files' order.
#pragma once

#include <vector>

#include "platform/dataset/memory_dataset.h"
#include "platform/dbf/dbf_table.h"

// The block layout: the block dataset's columns except NAZ_SP and KD_Z, in the file's order.
const std::vector<dbf::Column>& BlockDbfLayout();
// The territorial layout; `bde` chooses the narrower widths of LPU_1, CRIT, STAD, ONK_T, ONK_N
// and ONK_M that the fund's older reader expects.
const std::vector<dbf::Column>& TfomsDbfLayout(bool bde);
// The privileged dental-prosthetics file.
const std::vector<dbf::Column>& PrvlgDbfLayout();

// The block dataset's rows as the block-layout file: each file column takes the block column of
// exactly its name (blank without one). A value that does not fit its column throws
// dbf::DbfError.
dbf::Table BlockDbfTable(ds::MemDataSet& blocks);
