// Message-box captions and texts, and the version box's lines. Captions:
// 10200 for the warnings (10201 and up), 10300 for the errors (10301 and
// up). String 200 is the version line's format, the same for everyone.
#include "resources/ressetup351.h"

namespace {

// Supplies the setup dialogs' message boxes and list entries in two languages from one table. Each
// row carries both texts under a single id, and the part at the end turns it into two strings, the
// Spanish one at the id itself and the English one 10000 higher. Code that shows a text therefore
// picks the language by choosing the offset. The version format is added apart from the table
// because it has no second language.
struct Text {
  // The Spanish id. It must be at most 55535, or adding 10000 would wrap round in 16 bits; the
  // highest row, 30000, gives 40000. It must also not be 10000 above another row's id, since that
  // number already holds the other row's English text.
  WORD id;
  const char16_t* spanish;
  // Needed even where both languages read the same, as in "5 min": without it the English id would
  // have no string. A null in either column stops the process when the string is added.
  const char16_t* english;
};

// The order of rows does not matter, since the set sorts strings by id, and gaps in the numbering
// are harmless. An id may appear only once, but a text may repeat: 10110 and 10118 both read
// "Desactivado" and can be reworded separately. New ids must keep clear of the NT 3.51 set's
// blocks of 16 in both ranges. For example, 10144 alone claims 10144 to 10159, and its English
// twin claims 20144 to 20159. A \n in a text is a line break in the message.
const Text kTexts[] = {
    {10200, u"¡CUIDADO!", u"WARNING!"},
    {10300, u"¡ERROR!", u"ERROR!"},
    {10202, u"Número de copias no válido.", u"Invalid number of copies."},
    {10204,
     u"La tabla actual de Sustitución de Fuentes se reemplazará por la tabla predeterminada. ¿Desea continuar?",
     u"The current Font Substitution table will be replaced by the default font substitution table. Do you want to "
     u"proceed?"},
    {10205, u"Una fuente TrueType siempre selecciona la fuente de impresora del mismo nombre, si existe.",
     u"TrueType Font always selects Printer Font of the same name, if available."},
    {10206,
     u"Con esta opción, [Compresión Bitmap] acelera la impresión. ¿Desea seleccionar [Compresión Bitmap] ?",
     u"When this option is selected, [Bitmap Compression] is useful for faster printing. Do you want to select "
     u"[Bitmap Compression] ?"},
    {10209, u"Ponga el tamaño de papel en el origen de papel", u"Please set paper size to the paper source."},
    {10210,
     u"El tamaño de papel actual requiere alimentación por la Bandeja de Papel y 300ppp. ¿Desea cambiar a estos "
     u"ajustes?",
     u"Current paper size requires Paper Tray feed, and 300dpi. Do you want to change to these settings?"},
    {10211, u"El papel seleccionado sólo se usa con la resolución de 300ppp.",
     u"The selected paper is used only in 300dpi resolution."},
    {10212, u"El papel seleccionado sólo se usa con la bandeja de papel.",
     u"The selected paper is used only by paper tray."},
    {10213, u"No es posible imprimir en dúplex con el papel o tipo de papel actual.",
     u"Duplex printing not possible with current paper or paper type."},
    {10214, u"No se puede imprimir en Dúplex con el papel seleccionado",
     u"Duplex printing not possible with selected paper or paper type."},
    {10215, u"La Caché de Fuentes no está disponible. \n¿Desea continuar?",
     u"Font Cashe is not available. \nDo you want to proceed?"},
    {10216, u"El Ajuste de Composición no está disponible. \n¿Desea continuar?",
     u"Print Layout Setting is not available. \nDo you want to proceed?"},
    {10217, u"Con Encuadernación no se puede usar el Margen de encuadernado.\n¿Desactivar el Margen?",
     u"In case of selecting Bookbinding, You can not use Binding.\nTurn off the Binding?"},
    {10219, u"Con el papel actual no se puede desactivar el Zoom.",
     u"In case of selecting current paper, You can not turn off the Zoom."},
    {10220, u"No es posible imprimir con el papel seleccionado cuando Imprimir Composición está activado.",
     u"Printing is not possible with the selected paper when the Print Layout is checked."},
    {10221, u"No se pueden crear datos de formulario con el Modo Gráfico Raster.",
     u"You cannot create form data when the Graphic Mode is set to Raster."},
    {10222, u"No se puede imprimir una Marca de fondo con el Modo Gráfico Raster.",
     u"A Watermark cannot be printed when the Graphic Mode is set to Raster."},
    // The watermark and user list dialogs.
    {10223, u"Seleccione archivo", u"Please select file."},
    {10224, u"Entre el texto de Marca de Fondo", u"Please enter text to be printed as watermark."},
    {10225, u"El nombre especificado ya existe ¿Quiere sobreescribir el fichero ?",
     u"Specified name already exists. Do you want to overwrite?"},
    {10226, u"¿Quiere borrarlo?", u"Do you want to delete?"},
    {10227, u"Entre el nombre de archivo para guardar", u"Please enter file name to be saved."},
    {10228, u"No se encuentra el nombre especificado", u"Cannot find specified name."},
    {10229, u"Este nombre no se puede usar. Entre otro nombre",
     u"This name cannot be used. Please enter a different name."},
    {10230, u"Se pueden definir como máximo 20 Marcas de Fondo. Borre una de ellas",
     u"The max number of user-defined watermarks is 20. Please remove one."},
    {10231, u"El Ajuste de Composición no está disponible. ¿Desea continuar?",
     u"Print Layout Setting is not available. Do you want to proceed?"},
    {10301, u"Error ajuste de Impresora", u"Printer setup error!"},
    {10302, u"Error inicializando la ventana de diálogo de Ajustes de Impresora",
     u"Printer setup dialogbox initialization failure!"},
    {10303, u"Error ajuste de Impresora", u"Printer setup error!"},
    {10306, u"Error inicializando la ventana de diálogo de Equipo Opcional",
     u"Optional Equipment dialogbox initialization failure!"},
    {10307, u"Error ajuste de Equipo Opcional", u"Optional Equipment setup error!"},
    {10308, u"¡Error al iniciar el diálogo de Sustitución de Fuentes TrueType!",
     u"Substitute TrueType Font dialogbox initialization failure!"},
    {10309, u"¡Error de ajuste de Sustitución de Fuentes TrueType!", u"Substitute TrueType Font setup error!"},
    {10310, u"¡Error al iniciar el diálogo de la Tabla de Sustitución de Fuentes TrueType!",
     u"Substitution for TrueType Font dialogbox initilization failure!"},
    {10312, u"el parámetro de Entrada es INCORRECTO !!", u"Input parameter is INVALID !!"},
    {10314,
     u"Error en el tamaño de papel. Asegúrese de que los ajustes no superen los límites de Ancho y Largo de Papel.",
     u"Paper Size Setting Error. Please make sure settings do not exceed the limitation of Paper Width and Length."},
    {10315, u"Error ajustes Tamaño de memoria. Asegúrese que la memoria coincide con la hoja de estado.",
     u"Memory setting error! Please check the value which must equal to phsical setting stated by Status Sheet."},
    // The printer-setting dialogs' lists.
    {10110, u"Desactivado", u"OFF"},
    {10111, u"5 min", u"5 min"},
    {10112, u"15 min", u"15 min"},
    {10113, u"30 min", u"30 min"},
    {10114, u"60 min", u"60 min"},
    {10115, u"seg", u"sec"},
    {10116, u"Rápida", u"Fast"},
    {10117, u"Normal", u"Normal"},
    {10118, u"Desactivado", u"OFF"},
    {10119, u"Nibble", u"Nibble"},
    {10120, u"ECP", u"ECP"},
    {10121, u"Normal", u"Normal"},
    {10122, u"Máximo", u"Maximum"},
    {10123, u"Mínimo", u"Minimum"},
    {10124, u"Ignorar", u"Ignore"},
    {10125, u"Espacio", u"Space"},
    {10126, u"Activar", u"Enable"},
    {10127, u"Desactivar", u"Disable"},
    {10128, u"Auto", u"Auto"},
    {10129, u"ON", u"ON"},
    {10130, u"Estándar", u"Standard"},
    {10131, u"Raster", u"Raster"},
    // The watermark dialog's locations.
    {10140, u"Centro", u"Center"},
    {10141, u"Arriba-Izquierda", u"Top-Left"},
    {10142, u"Arriba-Derecha", u"Top-Right"},
    {10143, u"Abajo-Izquierda", u"Bottom-Left"},
    {10144, u"Abajo-Derecha", u"Bottom-Right"},
    {30000, u"Controlador de impresora ZARVO KRT para Windows NT 3.51",
     u"ZARVO KRT Printer Driver for Windows NT 3.51"},
};

}  // namespace

// Adds two strings per row and then the single format string. Any id that collides with one added
// earlier, here or by another part of this set, aborts the process while the set is being built,
// so a bad number shows up as soon as the library loads.
KRT_RESSETUP351_PART(messages) {
  for (const Text& t : kTexts) {
    KrtResAddString(set, t.id, t.spanish);
    // The sum is computed as int and cast back to the 16-bit id: the caption 10200 gets its
    // English form at 20200, and the error 10315 at 20315.
    KrtResAddString(set, static_cast<WORD>(t.id + 10000), t.english);
  }
  // Kept out of kTexts because the loop would also add an English twin at 10200, which is already
  // the warning caption. The format takes two unsigned numbers and pads the second to at least two
  // digits, so 1 and 5 give "Version 1.05".
  KrtResAddString(set, 200, u"Version %u.%.2u");
}
