
LIST_MACHINES = ['M1', 'M2']
MACHINE_NAME = "M1"
PROJECT_NAME = "P"

try:
    Corvane.LIST_MACHINES = LIST_MACHINES
except:
    pass
try:
    Corvane.MACHINE_NAME = MACHINE_NAME
except:
    pass
try:
    Corvane.PROJECT_NAME = PROJECT_NAME
except:
    pass



COMPONENT_ID = "COMPONENT_ID"
SUBSYSTEM_ID = "SUBSYSTEM_ID"


MACHINE = "MACHINE"
COMPONENT = "COMPONENT"
NAME = "NAME"
SUBSYSTEM = "SUBSYSTEM"
UNIT_NUMBER = "UNIT_NUMBER"
NICKNAME = "NICKNAME"
SUBUNIT_NUMBER = "SUBUNIT_NUMBER"
DISPLAY_NAME = "DISPLAY_NAME"
PUMP = "PUMP"
VALVE = "VALVE"
SPEED = "SPEED"
VOLTAGE = "VOLTAGE"
import os
class Script():
    FOLDER_PATH = ''
    FOLDER_PATH_INPUTS = ''
    FOLDER_PATH_OUTPUTS = ''
    ROWS = []
    @staticmethod
    def generateAll():
        with open(os.path.join(Script.FOLDER_PATH_OUTPUTS, 'out.txt'), 'w') as f:
            f.write('\n'.join(Script.ROWS)) 

GENERATOR_LOADED = True 

class Configuration():
    @staticmethod
    def addPump( machine_name = "NA" ):
        pass 


machine_name      = MACHINE_NAME
machine_component    = "NA"

id_component        = str(0)
id_area     = str(0)

tag_name         = "NA"
tag_area    = "NA"
tag_unit_number  = "NA"
tag_nickname     = "NA"
tag_subunit_number  = "NA"
tag_display_name = "NA"
childs = dict()
SETTINGS = dict()
data_speed = "NA" 
SETTINGS["VOLTAGE"] = "VOLTAGE" 
setting_voltage = SETTINGS[VOLTAGE]
SETTINGS = {'VOLTAGE': '400'} 
setting_voltage = SETTINGS[VOLTAGE]
Script.FOLDER_PATH = "{ROOT}/" 
Script.FOLDER_PATH_INPUTS = "{ROOT}/LIBRARIES/G/" 
Script.FOLDER_PATH_OUTPUTS = "{ROOT}/GENERATED FILES/P/GENERATED FILES MACHINE/M1/G/" 





FrameLogs.CHECK_POINT = " Generating MACHINE: M1 SCRIPT: INITIALIZE  " 
exec_string = """Script.ROWS.append('start ' + MACHINE_NAME) """ 
 
try:
    exec(compile(exec_string, "<dynamic_call>", "exec"))
except Exception as err:
    exc_type, exc_value, tb = helpersys.exc_info()
    tb_info = helpertraceback.extract_tb(tb)
    last_frame = tb_info[-1]
    row = last_frame.lineno
    method_name = last_frame.name
    error_text = last_frame.line
    if not error_text:
        try:
            lines = exec_string.splitlines()
            if 0 < row <= len(lines):
                error_text = lines[row-1]
        except Exception:
            print(f"ERROR NOT FOUNDED")
    FrameLogs.AddLogError(err,row)
    print(f"Reason: {exc_value}")
    print(f"Actual Error Line (Row {row}): {error_text.strip()}")
    print(f"Inside Function: {method_name}")


######################### ATTO A-01 PMP-01 


ATTO = dict()
ATTO[MACHINE] = "M1" 
ATTO[COMPONENT] = "PUMP" 
ATTO[NAME] = "A_01_PMP_01" 
ATTO[SUBSYSTEM] = "A"  
ATTO[UNIT_NUMBER] = "01"  
ATTO[NICKNAME] = "PMP"  
ATTO[SUBUNIT_NUMBER] = "01"  
ATTO[DISPLAY_NAME] = "A-01 PMP-01"  
DATA = {'COMPONENT_ID': 0, 'SUBSYSTEM_ID': 1, 'SPEED': '100'} 
CHILDS = {'PUMP': ['A_01_PMP_01'], 'VALVE': ['A_01_VLV_01']} 
machine_name      = str( ATTO[MACHINE] )
machine_component    = str( ATTO[COMPONENT] )

id_component        = str( DATA[COMPONENT_ID] )
id_area     = str( DATA[SUBSYSTEM_ID] )


tag_name         = str( ATTO[NAME] )
tag_area    = str( ATTO[SUBSYSTEM] )
tag_unit_number         = int( ATTO[UNIT_NUMBER] )
tag_nickname     = str( ATTO[NICKNAME] )
tag_subunit_number      = int( ATTO[SUBUNIT_NUMBER] )
tag_display_name = str( ATTO[DISPLAY_NAME] )
childs = CHILDS
data_speed = DATA[SPEED]
childs_of_pump = CHILDS[PUMP]
childs_of_valve = CHILDS[VALVE]
setting_voltage = SETTINGS[VOLTAGE]

FrameLogs.CHECK_POINT = " Generating MACHINE: M1 TAG: A_01_PMP_01  " 
exec_string = """Script.ROWS.append(machine_name + ' ' + tag_name + ' ' + data_speed + ' ' + setting_voltage) """ 
 
try:
    exec(compile(exec_string, "<dynamic_call>", "exec"))
except Exception as err:
    exc_type, exc_value, tb = helpersys.exc_info()
    tb_info = helpertraceback.extract_tb(tb)
    last_frame = tb_info[-1]
    row = last_frame.lineno
    method_name = last_frame.name
    error_text = last_frame.line
    if not error_text:
        try:
            lines = exec_string.splitlines()
            if 0 < row <= len(lines):
                error_text = lines[row-1]
        except Exception:
            print(f"ERROR NOT FOUNDED")
    FrameLogs.AddLogError(err,row)
    print(f"Reason: {exc_value}")
    print(f"Actual Error Line (Row {row}): {error_text.strip()}")
    print(f"Inside Function: {method_name}")


######################### ATTO A-02 PMP-01 


ATTO = dict()
ATTO[MACHINE] = "M1" 
ATTO[COMPONENT] = "PUMP" 
ATTO[NAME] = "A_02_PMP_01" 
ATTO[SUBSYSTEM] = "A"  
ATTO[UNIT_NUMBER] = "02"  
ATTO[NICKNAME] = "PMP"  
ATTO[SUBUNIT_NUMBER] = "01"  
ATTO[DISPLAY_NAME] = "A-02 PMP-01"  
DATA = {'COMPONENT_ID': 1, 'SUBSYSTEM_ID': 2, 'SPEED': '200'} 
CHILDS = {'PUMP': ['A_02_PMP_01'], 'VALVE': []} 
machine_name      = str( ATTO[MACHINE] )
machine_component    = str( ATTO[COMPONENT] )

id_component        = str( DATA[COMPONENT_ID] )
id_area     = str( DATA[SUBSYSTEM_ID] )


tag_name         = str( ATTO[NAME] )
tag_area    = str( ATTO[SUBSYSTEM] )
tag_unit_number         = int( ATTO[UNIT_NUMBER] )
tag_nickname     = str( ATTO[NICKNAME] )
tag_subunit_number      = int( ATTO[SUBUNIT_NUMBER] )
tag_display_name = str( ATTO[DISPLAY_NAME] )
childs = CHILDS
data_speed = DATA[SPEED]
childs_of_pump = CHILDS[PUMP]
childs_of_valve = CHILDS[VALVE]
setting_voltage = SETTINGS[VOLTAGE]

FrameLogs.CHECK_POINT = " Generating MACHINE: M1 TAG: A_02_PMP_01  " 
exec_string = """Script.ROWS.append(machine_name + ' ' + tag_name + ' ' + data_speed + ' ' + setting_voltage) """ 
 
try:
    exec(compile(exec_string, "<dynamic_call>", "exec"))
except Exception as err:
    exc_type, exc_value, tb = helpersys.exc_info()
    tb_info = helpertraceback.extract_tb(tb)
    last_frame = tb_info[-1]
    row = last_frame.lineno
    method_name = last_frame.name
    error_text = last_frame.line
    if not error_text:
        try:
            lines = exec_string.splitlines()
            if 0 < row <= len(lines):
                error_text = lines[row-1]
        except Exception:
            print(f"ERROR NOT FOUNDED")
    FrameLogs.AddLogError(err,row)
    print(f"Reason: {exc_value}")
    print(f"Actual Error Line (Row {row}): {error_text.strip()}")
    print(f"Inside Function: {method_name}")

FrameLogs.CHECK_POINT = " Generating MACHINE: M1 SCRIPT: FINALIZE  " 
exec_string = """Script.ROWS.append('end') """ 
 
try:
    exec(compile(exec_string, "<dynamic_call>", "exec"))
except Exception as err:
    exc_type, exc_value, tb = helpersys.exc_info()
    tb_info = helpertraceback.extract_tb(tb)
    last_frame = tb_info[-1]
    row = last_frame.lineno
    method_name = last_frame.name
    error_text = last_frame.line
    if not error_text:
        try:
            lines = exec_string.splitlines()
            if 0 < row <= len(lines):
                error_text = lines[row-1]
        except Exception:
            print(f"ERROR NOT FOUNDED")
    FrameLogs.AddLogError(err,row)
    print(f"Reason: {exc_value}")
    print(f"Actual Error Line (Row {row}): {error_text.strip()}")
    print(f"Inside Function: {method_name}")

Script.generateAll()
