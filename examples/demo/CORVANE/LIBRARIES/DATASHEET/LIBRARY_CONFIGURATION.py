# DATASHEET generator: what each genescript passes on is collected here.


class Configuration():
    MACHINE = ""
    SETTINGS = {}
    ATTOS = []

    @staticmethod
    def addInitialize( machine_name = "NA" , setting_supply_voltage = "NA" , setting_location = "NA" ):
        Configuration.MACHINE = machine_name
        Configuration.SETTINGS = {"SUPPLY_VOLTAGE": setting_supply_voltage, "LOCATION": setting_location}
        Configuration.ATTOS = []

    @staticmethod
    def addAtto( machine_component = "NA" , tag_name = "NA" , tag_display_name = "NA" , data_power = "NA" ,
                 data_voltage = "NA" , data_description = "NA" , data_io_type = "NA" ):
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
    def addFinalize( machine_name = "NA" ):
        Configuration.ATTOS.sort(key=lambda row: row["tag"])
