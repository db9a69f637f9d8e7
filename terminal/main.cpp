// MEVO_OV_Runtime: the terminal program.
#include "terminal/ui/forms.h"

int main(int argc, char** argv)
{
    return kvui::RunProgram(argc, argv);
}
