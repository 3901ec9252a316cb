# DATASHEET generator: what each genescript passes on is collected here.
# The signature lines of the add... methods are in the form UPDATE ALL
# METHODS writes: it keeps them in step with the model and leaves the
# bodies alone.


class Configuration():
    MACHINE = ""
    SETTINGS = {}
    ATTOS = []

    @staticmethod
    def collect(machine_component, tag_name, tag_display_name, data_power, data_voltage, data_description,
                data_io_type):
        Configuration.ATTOS.append({
            "tag": tag_name,
            "display": tag_display_name,
            "component": machine_component,
            "description": describe(machine_component, tag_display_name, data_description),
            "power": data_power,
            "voltage": data_voltage,
            "io_type": data_io_type,
        })

    @staticmethod
    def addInitialize(  machine_name = "NA"  ,  setting_supply_voltage = "NA"  ,  setting_location = "NA"  ): 
        Configuration.MACHINE = machine_name
        Configuration.SETTINGS = {"SUPPLY_VOLTAGE": setting_supply_voltage, "LOCATION": setting_location}
        Configuration.ATTOS = []

    @staticmethod
    def addPump(  machine_name = "NA"  ,  machine_component = "NA"  ,  id_component = "NA"  ,  id_area = "NA"  ,  tag_name = "NA"  ,  tag_area = "NA"  ,  tag_unit_number = "NA"  ,  tag_nickname = "NA"  ,  tag_subunit_number = "NA"  ,  tag_display_name = "NA"  ,  data_power = "NA"  ,  data_voltage = "NA"  ,  data_description = "NA"  ,  data_io_type = "NA"  ,  childs = {}  ,  setting_supply_voltage = "NA"  ,  setting_location = "NA"  ): 
        Configuration.collect(machine_component, tag_name, tag_display_name, data_power, data_voltage,
                              data_description, data_io_type)

    @staticmethod
    def addValve(  machine_name = "NA"  ,  machine_component = "NA"  ,  id_component = "NA"  ,  id_area = "NA"  ,  tag_name = "NA"  ,  tag_area = "NA"  ,  tag_unit_number = "NA"  ,  tag_nickname = "NA"  ,  tag_subunit_number = "NA"  ,  tag_display_name = "NA"  ,  data_power = "NA"  ,  data_voltage = "NA"  ,  data_description = "NA"  ,  data_io_type = "NA"  ,  childs = {}  ,  setting_supply_voltage = "NA"  ,  setting_location = "NA"  ): 
        Configuration.collect(machine_component, tag_name, tag_display_name, data_power, data_voltage,
                              data_description, data_io_type)

    @staticmethod
    def addMotor(  machine_name = "NA"  ,  machine_component = "NA"  ,  id_component = "NA"  ,  id_area = "NA"  ,  tag_name = "NA"  ,  tag_area = "NA"  ,  tag_unit_number = "NA"  ,  tag_nickname = "NA"  ,  tag_subunit_number = "NA"  ,  tag_display_name = "NA"  ,  data_power = "NA"  ,  data_voltage = "NA"  ,  data_description = "NA"  ,  data_io_type = "NA"  ,  childs = {}  ,  setting_supply_voltage = "NA"  ,  setting_location = "NA"  ): 
        Configuration.collect(machine_component, tag_name, tag_display_name, data_power, data_voltage,
                              data_description, data_io_type)

    @staticmethod
    def addFinalize(  machine_name = "NA"  ,  setting_supply_voltage = "NA"  ,  setting_location = "NA"  ): 
        Configuration.ATTOS.sort(key=lambda row: row["tag"])
