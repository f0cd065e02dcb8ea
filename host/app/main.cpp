/*
 * Runs the application over its embedded assets; its result is the exit code.
 */
#include "application.h"
#include "asset_table.h"

int main(int argc, char** argv) { return ormex::run_application(argc, argv, ormex::AssetTable(ormex::embedded_assets())); }
