#include "AppMain.h"

int main(int argc, char** argv)
{
    return zorMain(argc, argv);
}
