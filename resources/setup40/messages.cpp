// setup40's texts by their id without the language offset: the message
// boxes' captions (9000 warnings, 9500 errors) and texts, the version line,
// the preview's lines and the Printer Setting lists. The English text goes
// to id + 10000, the Spanish one to id + 20000. The product line (100) is
// one text for everyone.
#include "resources/ressetup40.h"

namespace {

struct Text {
  WORD id;
  const char16_t* english;
  const char16_t* spanish;
};

const Text kTexts[] = {
    {9000, u"WARNING!", u"\u00A1CUIDADO!"},
    {9500, u"ERROR!", u"\u00A1ERROR!"},
    {9001, u"Invalid number of copies.", u"N\u00FAmero de copias no v\u00E1lido."},
    {9002,
     u"The current Font Substitution table will be replaced by the default font substitution table. Do you want to "
     u"proceed?",
     u"La tabla actual de Sustituci\u00F3n de fuentes se sustituir\u00E1 por la tabla predeterminada. \u00BFDesea "
     u"continuar?"},
    {9006, u"Print Layout Setting is not available. Do you want to proceed?",
     u"El Ajuste de Composici\u00F3n no est\u00E1 disponible. \u00BFDesea continuar?"},
    {9007,
     u"When this option is selected, [Bitmap Compression] is useful for faster printing. Do you want to select "
     u"[Bitmap Compression] ?",
     u"Con esta opci\u00F3n, [Compresi\u00F3n Bitmap] acelera la impresi\u00F3n. \u00BFDesea seleccionar "
     u"[Compresi\u00F3n Bitmap] ?"},
    {9009, u"Printer's current condition is different from the driver's setting. Do you want to change the setting ?",
     u"El estado actual de la impresora es distinto del ajuste del controlador. \u00BFDesea cambiar el ajuste ?"},
    {9010, u"A Watermark cannot be printed when the Graphic Mode is set to Raster.",
     u"No se puede imprimir una Marca de fondo con el Modo Gr\u00E1fico Raster."},
    {9011, u"The max number of user-defined watermarks is 20.\nPlease remove one.",
     u"El n\u00FAmero m\u00E1ximo de marcas de fondo del usuario es 20.\nElimine una."},
    {9012, u"Specified name already exists. Do you want to overwrite?",
     u"El nombre especificado ya existe. \u00BFDesea sobrescribirlo?"},
    {9013, u"Do you want to delete?", u"\u00BFDesea eliminarlo?"},
    {9014, u"Delete", u"Eliminar"},
    {9015, u"Please enter file name to be saved.", u"Escriba el nombre con el que se guardar\u00E1."},
    {9016, u"Cannot find specified name.", u"No se encuentra el nombre especificado."},
    {9017, u"This name cannot be used. Please enter a different name.",
     u"Este nombre no se puede usar. Escriba otro nombre."},
    {9019, u"Please select file.", u"Seleccione un archivo."},
    {9020, u"Please enter text to be printed as watermark.",
     u"Escriba el texto que se imprimir\u00E1 como marca de fondo."},
    // The Printer Setting dialogs' list entries: standby, the seconds of
    // the time-out list, speed, Bi-D, buffer size, error code, page protect.
    {300, u"OFF", u"Desactivado"},
    {301, u"5 min", u"5 min"},
    {302, u"15 min", u"15 min"},
    {303, u"30 min", u"30 min"},
    {304, u"60 min", u"60 min"},
    {305, u"Enable", u"Activar"},
    {306, u"Disable", u"Desactivar"},
    {307, u"sec", u"seg"},
    {308, u"Fast", u"R\u00E1pida"},
    {309, u"Normal", u"Normal"},
    {310, u"OFF", u"Desactivado"},
    {311, u"Nibble", u"Nibble"},
    {312, u"ECP", u"ECP"},
    {313, u"Normal", u"Normal"},
    {314, u"Maximum", u"M\u00E1ximo"},
    {315, u"Minimum", u"M\u00EDnimo"},
    {316, u"Ignore", u"Ignorar"},
    {317, u"Space", u"Espacio"},
    {318, u"Auto", u"Auto"},
    {319, u"ON", u"ON"},
    {350, u"Center", u"Centro"},
    {351, u"Top-Left", u"Arriba a la izquierda"},
    {352, u"Top-Right", u"Arriba a la derecha"},
    {353, u"Bottom-Left", u"Abajo a la izquierda"},
    {354, u"Bottom-Right", u"Abajo a la derecha"},
    {9021, u"TrueType Font Cashing is not available. \nDo you want to proceed?",
     u"La Cach\u00E9 de fuentes TrueType no est\u00E1 disponible. \n\u00BFDesea continuar?"},
    {9022, u"Print Layout Setting is not available. \nDo you want to proceed?",
     u"El Ajuste de Composici\u00F3n no est\u00E1 disponible. \n\u00BFDesea continuar?"},
    {9501,
     u"Paper Size Setting Error. Please make sure settings do not exceed the limitation of Paper Width and Length.",
     u"Error de tama\u00F1o de papel. Compruebe que los ajustes no superan los l\u00EDmites de anchura y longitud "
     u"del papel."},
    {9502, u"Current paper size requires Paper Tray feed, and 300dpi. Do you want to change to these settings ?",
     u"El tama\u00F1o de papel actual requiere alimentaci\u00F3n por la Bandeja de Papel y 300ppp. \u00BFDesea "
     u"cambiar a estos ajustes ?"},
    {9503, u"Current paper size requires 300dpi. Changing Print Quality to 300dpi.",
     u"El tama\u00F1o de papel actual requiere 300ppp. La Calidad de impresi\u00F3n pasa a 300ppp."},
    {9504, u"Duplex printing not possible with selected paper or paper type.",
     u"No es posible imprimir en d\u00FAplex con el papel o tipo de papel seleccionado."},
    {9505, u"Duplex printing not possible with current paper or paper type.",
     u"No es posible imprimir en d\u00FAplex con el papel o tipo de papel actual."},
    {9506, u"Cannot set zoom OFF for currently set paper.",
     u"Con el papel actual no se puede desactivar el Zoom."},
    {9507, u"Zoom On NO GOOD ! ...OK ?", u"\u00A1Zoom activado NO V\u00C1LIDO! ...\u00BFAceptar?"},
    {8001, u"Version %u.%.2ud", u"Versi\u00F3n %u.%.2ud"},
    {204, u"600 dpi", u"600 ppp"},
    {205, u"300 dpi", u"300 ppp"},
    {206, u"1200 dpi class", u"Clase 1200 ppp"},
    {207, u"600 dpi class", u"Clase 600 ppp"},
    {209, u"Halftone", u"Semitono"},
    {210, u"Fineshade", u"Fineshade"},
    {214, u"Zoom", u"Zoom"},
    // The Basic Settings page's print qualities (the string ids of the
    // model tables' resolution entries).
    {60, u"600 dpi", u"600 ppp"},
    {61, u"300 dpi", u"300 ppp"},
    {62, u"1200 dpi Class", u"Clase 1200 ppp"},
    {63, u"600 dpi Class", u"Clase 600 ppp"},
    // The display names of the models' paper sources (the string ids of
    // the model tables' source entries).
    {105, u"MP Tray", u"Bandeja MP"},
    {107, u"Auto Selection", u"Auto Selecci\u00F3n"},
    {109, u"Lower Cassette", u"Bandeja Inferior"},
    {110, u"Lower Cassette1", u"Bandeja Inferior1"},
    {111, u"Lower Cassette2", u"Bandeja Inferior2"},
    {112, u"Manual Feed", u"Alimentaci\u00F3n Manual"},
    // The Option Equipment page and the equipment check: the source names
    // the printer's report is matched by, the output trays, the lists'
    // "nothing installed" entries and the report's "No Detect".
    {101, u"Paper Cassette", u"Bandeja de Papel"},
    {102, u"Lower Cassette1", u"Bandeja Inferior1"},
    {103, u"Lower Cassette2", u"Bandeja Inferior2"},
    {104, u"Lower Cassette3", u"Bandeja Inferior3"},
    {106, u"Front Tray", u"Bandeja Frontal"},
    {130, u"FaceDownTray", u"Bandeja boca abajo"},
    {131, u"FaceUpTray", u"Bandeja boca arriba"},
    {167, u"No Detect", u"No Detectado"},
    {202, u"No Option Font", u"Sin Fuente Opcional"},
    {203, u"No Option Source", u"Sin Bandeja Opcional"},
    {215, u"No Option OutputTray", u"Sin Bandeja de Salida Opcional"},
    // The Option page's graphic modes and the Panel page's paper types.
    {260, u"Raster", u"Raster"},
    {261, u"Standard", u"Est\u00E1ndar"},
    {50, u"Normal", u"Normal"},
    {51, u"Thick", u"Grueso"},
    {52, u"Thick (N)", u"Grueso (N)"},
    {53, u"Thick (W)", u"Grueso (W)"},
    {54, u"Transparency", u"Transparencia"},
    {55, u"Thin", u"Fino"},
    // The Font Substitution page.
    {201, u"No Substitution", u"Sin Fuentes Sustitutas"},
    {9520, u"The font substitution table could not be saved. The printer keeps its previous table.",
     u"No se pudo guardar la tabla de sustituci\u00F3n de fuentes. La impresora conserva la tabla anterior."},
};

}  // namespace

KRT_RESSETUP40_PART(messages) {
  for (const Text& t : kTexts) {
    KrtResAddString(set, static_cast<WORD>(t.id + 10000), t.english);
    KrtResAddString(set, static_cast<WORD>(t.id + 20000), t.spanish);
  }
  KrtResAddString(set, 100, u"ZARVO KRT Printer Driver for Windows NT 4.0");
}
