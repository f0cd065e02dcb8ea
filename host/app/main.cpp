#include "application.h"

int main(int argc, char** argv) { return ormex::run_application(argc, argv); }
