MACHINE = "MACHINE"
COMPONENT = "COMPONENT"
NAME = "NAME"
SUBSYSTEM = "SUBSYSTEM"
UNIT_NUMBER = "UNIT_NUMBER"
NICKNAME = "NICKNAME"
SUBUNIT_NUMBER = "SUBUNIT_NUMBER"
DISPLAY_NAME = "DISPLAY_NAME"
COMPONENT_ID = "COMPONENT_ID"
SUBSYSTEM_ID = "SUBSYSTEM_ID"
SPEED = "SPEED"
LEVEL = "LEVEL"
VOLTAGE = "VOLTAGE"
PUMP = "PUMP"
VALVE = "VALVE"
LIST_COMPONENTS = {'PUMP': ['A_01_PMP_01', 'A_02_PMP_01'], 'VALVE': ['A_01_VLV_01']}
FrameLogs.CHECK_POINT = "TABLE SCRIPT - VALVE - A_01_VLV_01"  #ATTO -> ['VIEWER DATA', 'M1', 'VALVE', 'A_01_VLV_01']
CHILDS = {'PUMP': ['A_01_PMP_01'], 'VALVE': ['A_01_VLV_01']} 
ATTO = {}
ATTO[MACHINE] = "M1"  
ATTO[COMPONENT] = "VALVE"  
ATTO[NAME] = "A_01_VLV_01" 
ATTO[SUBSYSTEM] = "A"  
ATTO[UNIT_NUMBER] = "01"  
ATTO[NICKNAME] = "VLV"  
ATTO[SUBUNIT_NUMBER] = "01"  
ATTO[DISPLAY_NAME] = "A-01 VLV-01"  
DATA = {'COMPONENT_ID': 0, 'SUBSYSTEM_ID': 1, 'SPEED': 'NA', 'LEVEL': 'NA', 'VOLTAGE': 'NA'}

for key in CHILDS.keys():
    CHILDS[key].append("TO_MODIFY")


exec_string = """

id_component        = int( DATA[COMPONENT_ID] )
id_area     = int( DATA[SUBSYSTEM_ID] )

machine_name      = str( ATTO[MACHINE] )
machine_component    = str( ATTO[COMPONENT] )

tag_name         = str( ATTO[NAME] )
tag_area    = str( ATTO[SUBSYSTEM] )
tag_unit_number  = int( ATTO[UNIT_NUMBER] )
tag_nickname     = str( ATTO[NICKNAME] )
tag_subunit_number      = int( ATTO[SUBUNIT_NUMBER] )
tag_display_name = str( ATTO[DISPLAY_NAME] )
NA = "NA"
TO_MODIFY = "TO_MODIFY"
childs = CHILDS
childs_of_pump = CHILDS[PUMP] 
childs_of_valve = CHILDS[VALVE] 

try:
    addScript( 0 , 100 , VALVE , SPEED , str(NA) )
except:
    FrameLogs.CHECK_POINT = "Error Mapping: VALVE -> SPEED -> " + str( tag_name )
    FrameLogs.AddLogSTATUS()
            
try:
    addScript( 0 , 100 , VALVE , LEVEL , str(NA) )
except:
    FrameLogs.CHECK_POINT = "Error Mapping: VALVE -> LEVEL -> " + str( tag_name )
    FrameLogs.AddLogSTATUS()
            
try:
    addScript( 0 , 100 , VALVE , VOLTAGE , str(NA) )
except:
    FrameLogs.CHECK_POINT = "Error Mapping: VALVE -> VOLTAGE -> " + str( tag_name )
    FrameLogs.AddLogSTATUS()
            

 """ 
 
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
FrameLogs.CHECK_POINT = "TABLE SCRIPT - PUMP - A_01_PMP_01"  #ATTO -> ['VIEWER DATA', 'M1', 'PUMP', 'A_01_PMP_01']
CHILDS = {'PUMP': ['A_01_PMP_01'], 'VALVE': ['A_01_VLV_01']} 
ATTO = {}
ATTO[MACHINE] = "M1"  
ATTO[COMPONENT] = "PUMP"  
ATTO[NAME] = "A_01_PMP_01" 
ATTO[SUBSYSTEM] = "A"  
ATTO[UNIT_NUMBER] = "01"  
ATTO[NICKNAME] = "PMP"  
ATTO[SUBUNIT_NUMBER] = "01"  
ATTO[DISPLAY_NAME] = "A-01 PMP-01"  
DATA = {'COMPONENT_ID': 0, 'SUBSYSTEM_ID': 1, 'SPEED': 'NA', 'LEVEL': 'NA', 'VOLTAGE': 'NA'}

for key in CHILDS.keys():
    CHILDS[key].append("TO_MODIFY")


exec_string = """

id_component        = int( DATA[COMPONENT_ID] )
id_area     = int( DATA[SUBSYSTEM_ID] )

machine_name      = str( ATTO[MACHINE] )
machine_component    = str( ATTO[COMPONENT] )

tag_name         = str( ATTO[NAME] )
tag_area    = str( ATTO[SUBSYSTEM] )
tag_unit_number  = int( ATTO[UNIT_NUMBER] )
tag_nickname     = str( ATTO[NICKNAME] )
tag_subunit_number      = int( ATTO[SUBUNIT_NUMBER] )
tag_display_name = str( ATTO[DISPLAY_NAME] )
NA = "NA"
TO_MODIFY = "TO_MODIFY"
childs = CHILDS
childs_of_pump = CHILDS[PUMP] 
childs_of_valve = CHILDS[VALVE] 

try:
    addScript( 0 , 100 , PUMP , SPEED , str(400) )
except:
    FrameLogs.CHECK_POINT = "Error Mapping: PUMP -> SPEED -> " + str( tag_name )
    FrameLogs.AddLogSTATUS()
            
try:
    addScript( 0 , 100 , PUMP , LEVEL , str(NA) )
except:
    FrameLogs.CHECK_POINT = "Error Mapping: PUMP -> LEVEL -> " + str( tag_name )
    FrameLogs.AddLogSTATUS()
            
try:
    addScript( 0 , 100 , PUMP , VOLTAGE , str(NA) )
except:
    FrameLogs.CHECK_POINT = "Error Mapping: PUMP -> VOLTAGE -> " + str( tag_name )
    FrameLogs.AddLogSTATUS()
            

 """ 
 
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
FrameLogs.CHECK_POINT = "TABLE SCRIPT - PUMP - A_02_PMP_01"  #ATTO -> ['VIEWER DATA', 'M1', 'PUMP', 'A_02_PMP_01']
CHILDS = {'PUMP': ['A_02_PMP_01'], 'VALVE': []} 
ATTO = {}
ATTO[MACHINE] = "M1"  
ATTO[COMPONENT] = "PUMP"  
ATTO[NAME] = "A_02_PMP_01" 
ATTO[SUBSYSTEM] = "A"  
ATTO[UNIT_NUMBER] = "02"  
ATTO[NICKNAME] = "PMP"  
ATTO[SUBUNIT_NUMBER] = "01"  
ATTO[DISPLAY_NAME] = "A-02 PMP-01"  
DATA = {'COMPONENT_ID': 1, 'SUBSYSTEM_ID': 2, 'SPEED': 'NA', 'LEVEL': 'NA', 'VOLTAGE': 'NA'}

for key in CHILDS.keys():
    CHILDS[key].append("TO_MODIFY")


exec_string = """

id_component        = int( DATA[COMPONENT_ID] )
id_area     = int( DATA[SUBSYSTEM_ID] )

machine_name      = str( ATTO[MACHINE] )
machine_component    = str( ATTO[COMPONENT] )

tag_name         = str( ATTO[NAME] )
tag_area    = str( ATTO[SUBSYSTEM] )
tag_unit_number  = int( ATTO[UNIT_NUMBER] )
tag_nickname     = str( ATTO[NICKNAME] )
tag_subunit_number      = int( ATTO[SUBUNIT_NUMBER] )
tag_display_name = str( ATTO[DISPLAY_NAME] )
NA = "NA"
TO_MODIFY = "TO_MODIFY"
childs = CHILDS
childs_of_pump = CHILDS[PUMP] 
childs_of_valve = CHILDS[VALVE] 

try:
    addScript( 0 , 100 , PUMP , SPEED , str(400) )
except:
    FrameLogs.CHECK_POINT = "Error Mapping: PUMP -> SPEED -> " + str( tag_name )
    FrameLogs.AddLogSTATUS()
            
try:
    addScript( 0 , 100 , PUMP , LEVEL , str(NA) )
except:
    FrameLogs.CHECK_POINT = "Error Mapping: PUMP -> LEVEL -> " + str( tag_name )
    FrameLogs.AddLogSTATUS()
            
try:
    addScript( 0 , 100 , PUMP , VOLTAGE , str(NA) )
except:
    FrameLogs.CHECK_POINT = "Error Mapping: PUMP -> VOLTAGE -> " + str( tag_name )
    FrameLogs.AddLogSTATUS()
            

 """ 
 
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
FrameLogs.CHECK_POINT = "TABLE SCRIPT - ALL "  

exec_string = """addScript(1, 1, PUMP, VOLTAGE, 24) """ 
 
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
